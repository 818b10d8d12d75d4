/*
 * Keeps the school server's data in one SQLite connection, guarded by one recursive mutex. The
 * counter table is the common source for the reports table's columns, the insert, update and
 * select text and the order of a report's counters, so these stay in step. Opening creates missing
 * tables and then brings old report keys up to date, before a caller can use the object. After
 * that, a call takes the lock, prepares a statement, binds its values and steps it. SQLite
 * failures surface as std::runtime_error carrying the library's message.
 */
#include "school_server/school_store.h"

#include <sqlite3.h>

#include <cctype>
#include <stdexcept>
#include <string_view>

namespace quillo::school {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes of
// accented UTF-8 letters can be where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads the connection's most recent error, so call it before anything else uses that connection.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// A prepared statement that finalizes itself.
class Statement {
 public:
  // If prepare fails the destructor does not run, but SQLite has then set the statement pointer to
  // null, so nothing leaks.
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
      fail(db, "prepare");
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string need not outlive the
    // call. The length is passed because a string_view need not end in a zero byte.
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
      fail(db_, "bind");
    }
  }
  void bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  }
  // True while there is a row to read.
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // No return is needed after this, as fail always throws.
    fail(db_, "step");
  }
  // The text call comes before the byte count, so that the count is that of the UTF-8 form. A NULL
  // column reads as an empty string.
  std::string text(int column) {
    const auto* p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }
  int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied and freed before the throw.
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error(std::string("database: ") + text);
  }
}

// Column lists are made from the fixed counter table only, never from request data.
std::string counter_columns() {
  // Each name brings its own leading comma, so the result can only follow at least one other
  // column.
  std::string s;
  for (const auto& f : counter_fields()) s += ", " + f.column;
  return s;
}

// Builds the numbering that write_report binds to: ?1 to ?5 are the fixed columns, and counter i
// takes ?(i + 6), so the 40 counters use ?6 to ?45.
std::string report_insert(std::string_view verb) {
  std::string sql = std::string(verb) + " INTO reports(student_key, saved_at, app_id, matricula, email" +
                    counter_columns() + ") VALUES(?1, ?2, ?3, ?4, ?5";
  for (size_t i = 0; i < counter_fields().size(); ++i) sql += ", ?" + std::to_string(i + 6);
  return sql + ")";
}

}  // namespace

const std::vector<CounterField>& counter_fields() {
  // Built once, on first use. The order is a contract: a position here is also the position in
  // Report::counters, so reordering one side alone would store values under the wrong column.
  static const std::vector<CounterField> fields = [] {
    std::vector<CounterField> f;
    // The column is the form name in lower case, but the answer key is given separately because
    // its pattern varies: AR_TempoA maps to "augmented-reality_completude_tempo_a", while
    // WW_TempoA maps to "window-to-the-world_tempo_a".
    auto add = [&f](const std::string& form, const std::string& key) { f.push_back({form, key, lower(form)}); };
    add("WW_Feitas", "window-to-the-world_completude_feito");
    add("WW_Total", "window-to-the-world_completude_total");
    for (std::string s : {"A", "B", "C", "D"}) add("WW_Tempo" + s, "window-to-the-world_tempo_" + lower(s));
    add("AR_Feitas", "augmented-reality_completude_feito");
    add("AR_Total", "augmented-reality_completude_total");
    for (std::string s : {"A", "B"}) add("AR_Tempo" + s, "augmented-reality_completude_tempo_" + lower(s));
    add("MV_Feitas", "my-vocabulary_completude_feito");
    add("MV_Total", "my-vocabulary_completude_total");
    std::vector<std::string> letters;
    for (char c = 'A'; c <= 'Z'; ++c) letters.emplace_back(1, c);
    letters.emplace_back("AA");
    letters.emplace_back("AB");
    for (const auto& s : letters) add("MV_Tempo" + s, "my-vocabulary_tempo_" + lower(s));
    return f;
  }();
  return fields;
}

std::string report_key(const std::string& matricula, const std::string& email) {
  // The app sends "NULL" for a missing enrolment number or address.
  auto usable = [](const std::string& s) { return !s.empty() && s != "NULL"; };
  // The address wins when both are usable. For example, matricula "123" with email "NULL" gives
  // "matricula:123".
  if (usable(email)) return "email:" + email;
  if (usable(matricula)) return "matricula:" + matricula;
  return {};
}

const std::vector<std::string>& link_names() {
  static const std::vector<std::string> names = {
      "quillo6-link1-matricula", "quillo6-link2-matricula", "quillo6-link3-matricula", "quillo6-link4-matricula",
      "quillo6-link1-email",     "quillo6-link2-email",     "quillo6-link3-email",     "quillo6-link4-email"};
  return names;
}

Store::Store(const std::string& path) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // A failed open can still hand back a handle, which has to be closed; its message is copied
    // first.
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open database " + path + ": " + message);
  }
  // Waits up to two seconds for a lock held by another connection before a statement fails as
  // busy.
  sqlite3_busy_timeout(db_, 2000);
  try {
    exec(db_,
         "CREATE TABLE IF NOT EXISTS accounts("
         " email TEXT PRIMARY KEY COLLATE NOCASE, name TEXT NOT NULL, full_name TEXT NOT NULL,"
         " course_name TEXT NOT NULL);"
         "CREATE TABLE IF NOT EXISTS links(name TEXT PRIMARY KEY, url TEXT NOT NULL);"
         "CREATE TABLE IF NOT EXISTS branches(seq INTEGER PRIMARY KEY, f0 TEXT NOT NULL, f1 TEXT NOT NULL,"
         " f2 TEXT NOT NULL, f3 TEXT NOT NULL, f4 TEXT NOT NULL, f5 TEXT NOT NULL, f6 TEXT NOT NULL,"
         " f7 TEXT NOT NULL, f8 TEXT NOT NULL);");
    std::string reports =
        "CREATE TABLE IF NOT EXISTS reports(id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " student_key TEXT NOT NULL UNIQUE, saved_at TEXT NOT NULL, app_id TEXT NOT NULL,"
        " matricula TEXT NOT NULL, email TEXT NOT NULL";
    // Columns come from the counter table only when the reports table is created. A counter added
    // later would not appear in an existing database without a migration step.
    for (const auto& f : counter_fields()) reports += ", " + f.column + " INTEGER NOT NULL DEFAULT 0";
    reports += ");";
    exec(db_, reports.c_str());
    // Files of earlier versions (user_version 0) keyed reports by the bare address or number;
    // the row's own address tells which it was.
    int64_t version = 0;
    {
      // The inner block finalizes this statement before the migration starts its transaction.
      Statement st(db_, "PRAGMA user_version");
      if (st.step()) version = st.integer(0);
    }
    // The version guard keeps the prefixes from being added twice: a second pass would turn
    // "email:x" into "matricula:email:x". Keys and version change in the same transaction, so both
    // take effect or neither does. In a new database the update touches no rows and just the
    // version is set.
    if (version < 1) {
      exec(db_,
           "BEGIN;"
           "UPDATE reports SET student_key = CASE WHEN student_key = email THEN 'email:' || student_key"
           " ELSE 'matricula:' || student_key END;"
           "PRAGMA user_version = 1;"
           "COMMIT;");
    }
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the connection is closed here.
    // Closing also rolls back a migration that stopped halfway.
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

Store::~Store() { sqlite3_close(db_); }

std::optional<Account> Store::find_account(const std::string& email) {
  std::lock_guard lock(mutex_);
  // The match ignores ASCII case through the column's NOCASE collation, not through anything in
  // this query.
  Statement st(db_, "SELECT email, name, full_name, course_name FROM accounts WHERE email = ?1");
  st.bind(1, email);
  if (!st.step()) return std::nullopt;
  return Account{st.text(0), st.text(1), st.text(2), st.text(3)};
}

void Store::add_account_if_absent(const Account& account) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "INSERT OR IGNORE INTO accounts(email, name, full_name, course_name) VALUES(?1, ?2, ?3, ?4)");
  st.bind(1, account.email);
  st.bind(2, account.name);
  st.bind(3, account.full_name);
  st.bind(4, account.course_name);
  st.step();
}

void Store::write_report(const std::string& sql, const std::string& student_key, const Report& report) {
  // Checked before binding, since a short list would leave trailing parameters unbound, and SQLite
  // treats those as NULL.
  if (report.counters.size() != counter_fields().size()) throw std::invalid_argument("report needs 40 counters");
  std::lock_guard lock(mutex_);
  Statement st(db_, sql);
  st.bind(1, student_key);
  st.bind(2, report.saved_at);
  st.bind(3, report.app_id);
  st.bind(4, report.matricula);
  st.bind(5, report.email);
  for (size_t i = 0; i < report.counters.size(); ++i) st.bind(static_cast<int>(i + 6), int64_t{report.counters[i]});
  st.step();
}

void Store::save_report(const std::string& student_key, const Report& report) {
  // An upsert rather than INSERT OR REPLACE, which would delete the old row and assign a new id.
  // All other columns take the new values, so a counter can also go down.
  static const std::string sql = [] {
    std::string s = report_insert("INSERT") +
                    " ON CONFLICT(student_key) DO UPDATE SET saved_at = excluded.saved_at,"
                    " app_id = excluded.app_id, matricula = excluded.matricula, email = excluded.email";
    for (const auto& f : counter_fields()) s += ", " + f.column + " = excluded." + f.column;
    return s;
  }();
  write_report(sql, student_key, report);
}

void Store::add_report_if_absent(const std::string& student_key, const Report& report) {
  static const std::string sql = report_insert("INSERT OR IGNORE");
  write_report(sql, student_key, report);
}

std::optional<Report> Store::find_report(const std::string& student_key) {
  // Result columns count from 0 while bound parameters count from 1, so counter i is read from
  // column i + 5 but was written through parameter i + 6.
  static const std::string sql =
      "SELECT id, saved_at, app_id, matricula, email" + counter_columns() + " FROM reports WHERE student_key = ?1";
  std::lock_guard lock(mutex_);
  Statement st(db_, sql);
  st.bind(1, student_key);
  if (!st.step()) return std::nullopt;
  Report r;
  r.id = st.integer(0);
  r.saved_at = st.text(1);
  r.app_id = st.text(2);
  r.matricula = st.text(3);
  r.email = st.text(4);
  for (size_t i = 0; i < counter_fields().size(); ++i) {
    r.counters.push_back(static_cast<int32_t>(st.integer(static_cast<int>(i + 5))));
  }
  return r;
}

std::vector<std::pair<std::string, std::string>> Store::links() {
  std::lock_guard lock(mutex_);
  // Without ORDER BY the row order is unspecified; link_names holds the fixed order.
  Statement st(db_, "SELECT name, url FROM links");
  std::vector<std::pair<std::string, std::string>> out;
  while (st.step()) out.emplace_back(st.text(0), st.text(1));
  return out;
}

void Store::add_link_if_absent(const std::string& name, const std::string& url) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "INSERT OR IGNORE INTO links(name, url) VALUES(?1, ?2)");
  st.bind(1, name);
  st.bind(2, url);
  st.step();
}

std::vector<BranchRow> Store::branches() {
  std::lock_guard lock(mutex_);
  Statement st(db_, "SELECT f0, f1, f2, f3, f4, f5, f6, f7, f8 FROM branches ORDER BY seq");
  std::vector<BranchRow> out;
  while (st.step()) {
    BranchRow row;
    for (int i = 0; i < 9; ++i) row[static_cast<size_t>(i)] = st.text(i);
    out.push_back(std::move(row));
  }
  return out;
}

void Store::add_branch_if_absent(int seq, const BranchRow& row) {
  std::lock_guard lock(mutex_);
  Statement st(db_,
               "INSERT OR IGNORE INTO branches(seq, f0, f1, f2, f3, f4, f5, f6, f7, f8)"
               " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  st.bind(1, int64_t{seq});
  // Parameter 1 is the seq, so the nine cells fill ?2 to ?10. A seq already present keeps its old
  // cells, even if these differ.
  for (size_t i = 0; i < row.size(); ++i) st.bind(static_cast<int>(i + 2), row[i]);
  st.step();
}

// The lock is held until the end, so other threads' calls wait and cannot slip into the
// transaction. The mutex is recursive so that the work can call this object's other methods on the
// same thread. Calls must not be nested, because SQLite refuses a BEGIN inside an open
// transaction.
void Store::in_transaction(const std::function<void()>& work) {
  std::lock_guard lock(mutex_);
  // IMMEDIATE takes the write lock up front, so contention with another connection shows before
  // any work is done.
  exec(db_, "BEGIN IMMEDIATE");
  try {
    work();
  } catch (...) {
    // Calls SQLite directly and ignores the result, so a failing rollback cannot replace the
    // exception being passed on.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  exec(db_, "COMMIT");
}

}  // namespace quillo::school
