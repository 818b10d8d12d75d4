#pragma once
// The reference school server's database: accounts, progress reports, checkpoint links and
// the branch directory, in one SQLite file.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace quillo::school {

// One counter of the progress report: its name in the upload form, its key in the load
// answer and its column in the database.
struct CounterField {
  std::string form_name;   // "WW_TempoA"
  std::string answer_key;  // "window-to-the-world_tempo_a"
  std::string column;      // "ww_tempoa"
};

// The 40 counters, in the order of the upload form.
const std::vector<CounterField>& counter_fields();

struct Account {
  std::string email;
  std::string name;
  std::string full_name;
  std::string course_name;
};

struct Report {
  int64_t id = 0;
  std::string saved_at;  // "YYYY-MM-DD HH:MM:SS", UTC
  std::string app_id;
  std::string matricula;
  std::string email;
  std::vector<int32_t> counters;  // counter_fields() order
};

// id, code, address, phone, cep, state, city, unit, branch type.
using BranchRow = std::array<std::string, 9>;

// The key a report is stored under: the address when there is one, else the enrolment number,
// each in a key space of its own ("email:…", "matricula:…"), so an enrolment number sent as an
// address never reaches that student's report. Empty when both are "NULL" or empty.
std::string report_key(const std::string& matricula, const std::string& email);

// The eight link names of the checkpoint screen, in answer order.
const std::vector<std::string>& link_names();

// Every statement is prepared with bound values. Safe to share between request threads.
class Store {
 public:
  // Opens or creates the file; throws std::runtime_error when it cannot.
  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Case-insensitive (ASCII) lookup; the account comes back as stored.
  std::optional<Account> find_account(const std::string& email);
  // Keeps an existing account of that address.
  void add_account_if_absent(const Account& account);

  // Stores or replaces the report of `student_key` (a report_key); a replaced report keeps its id.
  void save_report(const std::string& student_key, const Report& report);
  void add_report_if_absent(const std::string& student_key, const Report& report);
  std::optional<Report> find_report(const std::string& student_key);

  std::vector<std::pair<std::string, std::string>> links();
  void add_link_if_absent(const std::string& name, const std::string& url);

  // Rows in `seq` order; the seq makes re-seeding a no-op.
  std::vector<BranchRow> branches();
  void add_branch_if_absent(int seq, const BranchRow& row);

  // Runs `work` in one transaction (rolled back when it throws).
  void in_transaction(const std::function<void()>& work);

 private:
  void write_report(const std::string& sql, const std::string& student_key, const Report& report);

  std::recursive_mutex mutex_;
  sqlite3* db_ = nullptr;
};

// Demo accounts under `domain` (for example "@quillo.test"), some of their reports, the eight
// checkpoint links and a branch directory. Adds only what is missing, so running it again
// duplicates nothing and keeps reports saved since.
void seed_demo_data(Store& store, const std::string& domain);

}  // namespace quillo::school
