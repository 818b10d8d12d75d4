// The reference school server must answer in exactly the forms the app reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/text/utf8.h"
#include "school_server/school_server.h"
#include "school_server/school_store.h"

namespace quillo::school {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Not the app's default, so a request with the default value must be refused.
constexpr const char* kHash = "TESTHASH1234";

// Runs a real server on loopback for each test, over a database file of its own, and talks to it
// with an HTTP client. SetUp removes any old file and starts a seeded server; start_server can be
// called again to restart on the same file, with other options if wanted. The helpers ask the
// server for its port on every call, so they keep working after a restart. report_form and
// expect_counters share one numbering, which lets an upload be checked field by field after load.
class SchoolServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep tests that run at the same time off each other's
    // database.
    db_ = fs::temp_directory_path() /
          ("quillo_school_" + std::to_string(getpid()) + "_" + info->name() + ".db");
    fs::remove(db_);
    start_server();
  }

  // The server has to go before its files, and also before the members: log_ and log_mutex_ are
  // declared after server_, so they are destroyed first, while the log callback still uses them.
  void TearDown() override {
    server_.reset();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(db_.string() + suffix);
  }

  // Leaves the database file alone, so a second call restarts over the data already saved. A
  // failed ASSERT here only returns from this helper; in SetUp that is enough to keep the test
  // body from running.
  void start_server(const std::function<void(ServerOptions&)>& adjust = {}) {
    // The old server is destroyed first so that two servers never have the same database open.
    server_.reset();
    ServerOptions options;
    options.db_path = db_.string();
    options.seed = true;
    options.form_hash = kHash;
    // Called from the server's threads, hence the lock around log_.
    options.log = [this](const std::string& line) {
      std::lock_guard lock(log_mutex_);
      log_.push_back(line);
    };
    // Runs after the defaults are set, so a test can override any of them.
    if (adjust) adjust(options);
    server_ = std::make_unique<SchoolServer>(options);
    ASSERT_TRUE(server_->start()) << server_->error();
  }

  // Each call opens a new connection. The result is empty when no answer came, so tests check it
  // before reading the status.
  httplib::Result post(const std::string& path, const httplib::Params& fields) {
    httplib::Client client("127.0.0.1", server_->port());
    return client.Post(path.c_str(), fields);
  }

  httplib::Result get(const std::string& path) {
    httplib::Client client("127.0.0.1", server_->port());
    return client.Get(path.c_str());
  }

  // The upload form with every counter set to base + its position.
  static httplib::Params report_form(const std::string& matricula, const std::string& email, int base) {
    httplib::Params form{{"myform_hash", kHash}, {"app_id", "6"}, {"Matricula", matricula}, {"Email", email}};
    int i = 0;
    // With base 10 the first counter is "10", the next "11" and so on. Since neighbouring values
    // differ, two swapped columns show up.
    for (const auto& f : counter_fields()) form.emplace(f.form_name, std::to_string(base + i++));
    return form;
  }

  // Params is a multimap: without the erase, the form would carry both the old and the new value.
  static void set_field(httplib::Params& form, const std::string& name, const std::string& value) {
    form.erase(name);
    form.emplace(name, value);
  }

  // The field names are lower case here, while the upload form uses Matricula and Email.
  std::string load(const std::string& matricula, const std::string& email) {
    auto res = post("/telvo_app/quillo/load_user2.php",
                    {{"myform_hash", kHash}, {"app_id", "6"}, {"matricula", matricula}, {"email", email}});
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, 200);
    return res->body;
  }

  // Checks a loaded report against report_form(..., base).
  static void expect_counters(const std::string& body, int base) {
    json doc = json::parse(body);
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 1u);
    int i = 0;
    // Walks counter_fields in the same order as report_form. An upload field and its answer go by
    // different names, form_name and answer_key, and this loop ties them together. The answer for
    // no report, "[{}]", fails at the first key.
    for (const auto& f : counter_fields()) {
      ASSERT_TRUE(doc[0].contains(f.answer_key)) << f.answer_key;
      EXPECT_EQ(doc[0][f.answer_key], json(std::to_string(base + i++))) << f.answer_key;
    }
  }

  fs::path db_;
  std::unique_ptr<SchoolServer> server_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

TEST_F(SchoolServerTest, AccountCheckAnswersTheStoredAccountOrATwentyFiveCharacterFailure) {
  auto res = post("/telvo_app/quillo/check_user_new.php", {{"myform_hash", kHash}, {"Email", "ana.souza@quillo.test"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  json account = json::parse(res->body);
  ASSERT_TRUE(account.is_object());
  for (const char* key : {"name", "full_name", "course_name", "email"}) {
    ASSERT_TRUE(account.contains(key) && account[key].is_string()) << key;
  }
  EXPECT_EQ(account["email"], "ana.souza@quillo.test");
  EXPECT_EQ(account["full_name"], "Ana Souza");

  // Found whatever the case, answered as stored: the app then sees a different address.
  res = post("/telvo_app/quillo/check_user_new.php", {{"myform_hash", kHash}, {"Email", "diego.alves@quillo.test"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body)["email"], "Diego.Alves@quillo.test");

  // A blank address is still a field that was sent, so it gets the ordinary unknown-account answer
  // with status 200. Leaving the field out is a 400.
  for (const char* unknown : {"nobody@quillo.test", "@quillo.test", ""}) {
    res = post("/telvo_app/quillo/check_user_new.php", {{"myform_hash", kHash}, {"Email", unknown}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << unknown;
    // Counted in characters, not bytes, since the answers may hold accented letters.
    EXPECT_EQ(text::length(res->body), 25u) << unknown;
  }
}

TEST_F(SchoolServerTest, SavedReportLoadsBackWithEveryValueAsText) {
  auto res = post("/telvo_app/quillo/save_data.php", report_form("NULL", "carla@quillo.test", 10));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "\"relatório salvo!\"");
  // The body is a JSON string, quotes included. Skipping the opening quote leaves 16 characters,
  // which are 17 bytes because of the accented letter.
  EXPECT_EQ(text::substr(res->body, 1, 16), "relatório salvo!");

  std::string body = load("NULL", "carla@quillo.test");
  expect_counters(body, 10);
  json row = json::parse(body)[0];
  EXPECT_EQ(row.size(), 45u);
  // Numbers are sent as text too, so a counter of 10 must arrive as "10".
  for (const auto& [key, value] : row.items()) EXPECT_TRUE(value.is_string()) << key;
  EXPECT_EQ(row["app_id"], "6");
  EXPECT_EQ(row["cod_aluno"], "NULL");
  EXPECT_EQ(row["email"], "carla@quillo.test");
  EXPECT_FALSE(row["data"].get<std::string>().empty());
  std::string id = row["id"];

  // A second upload replaces the report; it stays the same report.
  res = post("/telvo_app/quillo/save_data.php", report_form("NULL", "carla@quillo.test", 500));
  ASSERT_TRUE(res);
  body = load("NULL", "carla@quillo.test");
  expect_counters(body, 500);
  // The same id shows that the row was updated in place and not deleted and added again.
  EXPECT_EQ(json::parse(body)[0]["id"], id);
}

TEST_F(SchoolServerTest, ReportsAreKeyedByEmailUnlessItIsNull) {
  // The word NULL stands for a value the student does not have, so this report is kept under the
  // enrolment number.
  ASSERT_TRUE(post("/telvo_app/quillo/save_data.php", report_form("M-77", "NULL", 3)));
  expect_counters(load("M-77", "NULL"), 3);
  // With an address, the address decides, not the enrolment number.
  EXPECT_EQ(load("M-77", "someone@quillo.test"), "[{}]");
  // With neither value there is nobody to look up. Loading answers an empty report, while saving
  // the same pair is refused with 400.
  EXPECT_EQ(load("NULL", "NULL"), "[{}]");
  EXPECT_EQ(load("", ""), "[{}]");

  json seeded = json::parse(load("NULL", "ana.souza@quillo.test"));
  EXPECT_EQ(seeded[0]["window-to-the-world_completude_feito"], "4");
}

TEST_F(SchoolServerTest, EveryPostRefusesAWrongOrMissingFormHash) {
  const std::vector<std::string> paths = {"/telvo_app/quillo/check_user_new.php", "/telvo_app/quillo/save_data.php",
                                          "/telvo_app/quillo/load_user2.php", "/telvo_app/quillo/get_links.php"};
  // No value means the field is left out, which is a different case from an empty one. The two
  // near misses in length catch a comparison that stops at the shorter string.
  const std::vector<std::optional<std::string>> hashes = {
      std::nullopt, "", kDefaultFormHash, "TESTHASH12345", "TESTHASH123",
      // The right length, wrong in the first, a middle or the last character.
      "XESTHASH1234", "TESTHXSH1234", "TESTHASH1235"};
  for (const auto& path : paths) {
    for (const auto& hash : hashes) {
      httplib::Params form = report_form("M-1", "ana.souza@quillo.test", 1);
      // Uploads spell these fields with capitals and loads without. Sending both spellings gives
      // each path the fields it needs, so the hash is the one reason left for a refusal.
      form.emplace("matricula", "M-1");
      form.emplace("email", "ana.souza@quillo.test");
      // The right hash from report_form has to go first, or the form would hold two.
      form.erase("myform_hash");
      if (hash) form.emplace("myform_hash", *hash);
      auto res = post(path, form);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 403) << path << " " << hash.value_or("(none)");
      EXPECT_FALSE(res->body.empty());
    }
  }
  // The refused uploads stored nothing.
  EXPECT_EQ(json::parse(load("NULL", "ana.souza@quillo.test"))[0]["window-to-the-world_tempo_a"], "95");
}

TEST_F(SchoolServerTest, RefusesBadCountersAndMissingFieldsWithoutStoring) {
  // Only plain digits in range count as a number. A leading space or plus sign, which common
  // parsers accept, is refused too, and 99999999999 is past the 32-bit limit of 2147483647.
  for (const char* bad : {"", "12a", "1.5", " 3", "+3", "0x10", "99999999999", "NULL"}) {
    httplib::Params form = report_form("NULL", "joao.pereira@quillo.test", 1);
    // One bad counter among good ones must refuse the whole form.
    set_field(form, "MV_TempoAB", bad);
    auto res = post("/telvo_app/quillo/save_data.php", form);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << "'" << bad << "'";
    EXPECT_FALSE(res->body.empty());
  }
  httplib::Params form = report_form("NULL", "joao.pereira@quillo.test", 1);
  form.erase("WW_TempoC");
  EXPECT_EQ(post("/telvo_app/quillo/save_data.php", form)->status, 400);
  EXPECT_EQ(post("/telvo_app/quillo/save_data.php", report_form("NULL", "NULL", 1))->status, 400);
  // This student has no seeded report, so an empty answer proves that none of the refused forms
  // was stored, not even in part.
  EXPECT_EQ(load("NULL", "joao.pereira@quillo.test"), "[{}]");

  EXPECT_EQ(post("/telvo_app/quillo/load_user2.php", {{"myform_hash", kHash}, {"app_id", "6"}, {"matricula", "x"}})
                ->status,
            400);
  EXPECT_EQ(post("/telvo_app/quillo/get_links.php", {{"myform_hash", kHash}})->status, 400);
  EXPECT_EQ(post("/telvo_app/quillo/check_user_new.php", {{"myform_hash", kHash}})->status, 400);

  httplib::Client client("127.0.0.1", server_->port());
  // The hash is right and the form well made, so only the 2 MiB size can explain the 413.
  auto huge = client.Post("/telvo_app/quillo/check_user_new.php",
                          "myform_hash=" + std::string(kHash) + "&Email=" + std::string(2 * 1024 * 1024, 'a'),
                          "application/x-www-form-urlencoded");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
}

TEST_F(SchoolServerTest, BranchDirectoryIsRowsOfNineStrings) {
  auto res = get("/filiais-zr/dadosc/get2");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  json rows = json::parse(res->body);
  ASSERT_TRUE(rows.is_array());
  EXPECT_GE(rows.size(), 30u);

  std::set<std::string> states, cities, types;
  std::map<std::string, std::set<std::string>> types_of_unit;
  for (const auto& row : rows) {
    ASSERT_TRUE(row.is_array() && row.size() == 9) << row.dump();
    // Checked before the cells are used below, because the JSON library throws when a number or
    // null is converted to a string.
    for (const auto& cell : row) ASSERT_TRUE(cell.is_string()) << row.dump();
    states.insert(row[5]);
    cities.insert(row[6]);
    types.insert(row[8]);
    // State, city and unit are joined into one key, since the same unit name could occur in two
    // cities. The set then gathers the types found under that key.
    types_of_unit[row[5].get<std::string>() + "|" + row[6].get<std::string>() + "|" + row[7].get<std::string>()]
        .insert(row[8]);
  }
  EXPECT_EQ(types, (std::set<std::string>{"QMRT", "Filial", "Franquia"}));
  EXPECT_GE(states.size(), 7u);
  // Fewer states than rows means that some state has several branches, so a list of states has to
  // drop repeats.
  EXPECT_LT(states.size(), rows.size());
  EXPECT_TRUE(cities.count("São Paulo") && cities.count("Ribeirão Preto") && cities.count("Florianópolis"));
  // At least one unit must be listed under two types, so that choosing the type makes a
  // difference.
  bool unit_with_two_types = false;
  for (const auto& [unit, unit_types] : types_of_unit) unit_with_two_types |= unit_types.size() > 1;
  EXPECT_TRUE(unit_with_two_types);
}

TEST_F(SchoolServerTest, LinksCarryVarAndLeadToPagesThisServerServes) {
  auto res = post("/telvo_app/quillo/get_links.php", {{"myform_hash", kHash}, {"Email", "ana.souza@quillo.test"}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  json links = json::parse(res->body);
  ASSERT_TRUE(links.is_array());
  ASSERT_EQ(links.size(), 1u);
  ASSERT_EQ(links[0].size(), 8u);
  for (const auto& name : link_names()) {
    ASSERT_TRUE(links[0].contains(name) && links[0][name].is_string()) << name;
    std::string url = links[0][name];
    EXPECT_TRUE(url.find("@VAR@") != std::string::npos) << url;
    // The slash after the base URL matters: without it, port 80 would also match an address on
    // port 8080.
    ASSERT_TRUE(url.starts_with(server_->base_url() + "/")) << url;
  }

  std::string url = links[0]["quillo6-link1-email"];
  // The placeholder @VAR@ is 5 characters long. The address goes in percent-encoded, with %40 for
  // the at sign, and the page must show it decoded.
  url.replace(url.find("@VAR@"), 5, "ana.souza%40quillo.test");
  // get takes a path, so the scheme, host and port are cut off the front.
  auto page = get(url.substr(server_->base_url().size()));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("ana.souza@quillo.test"), std::string::npos);
  EXPECT_NE(page->body.find("/activity/checkpoint-1-14/"), std::string::npos);

  page = get("/activity/checkpoint-4-15/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("checkpoint-4-15"), std::string::npos);

  // Query values are shown, never run.
  page = get("/wp-json/app/auth?matricula=%3Cscript%3Ex%3C/script%3E&activity=javascript:alert(1)");
  ASSERT_TRUE(page);
  // The query decodes to a real script tag, so the page has to escape it when showing it.
  EXPECT_EQ(page->body.find("<script"), std::string::npos);
  EXPECT_EQ(page->body.find("href=\"javascript"), std::string::npos);
}

TEST_F(SchoolServerTest, SeedingAgainDuplicatesNothingAndKeepsSavedReports) {
  size_t rows = json::parse(get("/filiais-zr/dadosc/get2")->body).size();
  // This student has a seeded report, so the upload replaces it and the second seeding has a
  // chance to overwrite it.
  ASSERT_TRUE(post("/telvo_app/quillo/save_data.php", report_form("NULL", "ana.souza@quillo.test", 900)));

  // Seeds again over the same file, as start_server does not remove the database.
  start_server();

  EXPECT_EQ(json::parse(get("/filiais-zr/dadosc/get2")->body).size(), rows);
  expect_counters(load("NULL", "ana.souza@quillo.test"), 900);
  auto links = post("/telvo_app/quillo/get_links.php", {{"myform_hash", kHash}, {"Email", "x"}});
  EXPECT_EQ(json::parse(links->body)[0].size(), 8u);
}

TEST_F(SchoolServerTest, LogsOneLinePerRequestAndNeverTheFormHash) {
  post("/telvo_app/quillo/save_data.php", report_form("NULL", "bruno.lima@quillo.test", 1));
  post("/telvo_app/quillo/get_links.php", {{"myform_hash", "WRONG"}, {"Email", "bruno.lima@quillo.test"}});
  get("/filiais-zr/dadosc/get2");
  server_->stop();  // the log line follows the answer; stopping waits for it

  // Taken only after stop. The log callback needs this same mutex, so holding it while stop waits
  // for the last line would block both.
  std::lock_guard lock(log_mutex_);
  // Requests are served by a pool, so a line may land after the next request's.
  EXPECT_THAT(log_, ::testing::UnorderedElementsAre("POST /telvo_app/quillo/save_data.php 200",
                                                    "POST /telvo_app/quillo/get_links.php 403",
                                                    "GET /filiais-zr/dadosc/get2 200"));
  for (const auto& line : log_) EXPECT_EQ(line.find(kHash), std::string::npos);
}

TEST_F(SchoolServerTest, ReportsOfAddressesAndEnrolmentNumbersAreKeptApart) {
  // The seeded student known by enrolment number 20240117, and one known by address.
  ASSERT_TRUE(post("/telvo_app/quillo/save_data.php", report_form("NULL", "rita@quillo.test", 40)));
  // The whole answer is kept as text, so later comparisons also cover the id and the date, not
  // just the counters.
  const std::string by_number = load("20240117", "NULL");
  ASSERT_NE(by_number, "[{}]");
  EXPECT_EQ(load("NULL", "20240117"), "[{}]");  // the number typed as an address
  EXPECT_EQ(load("rita@quillo.test", "NULL"), "[{}]");  // the address typed as a number
  expect_counters(load("NULL", "rita@quillo.test"), 40);
  // An upload under the number as an address makes a report of its own.
  ASSERT_TRUE(post("/telvo_app/quillo/save_data.php", report_form("NULL", "20240117", 70)));
  EXPECT_EQ(load("20240117", "NULL"), by_number);

  // A database of the earlier version, keyed by the bare address or number, is carried over.
  server_.reset();
  // The server was destroyed above, so nothing else has the file open while it is rewritten.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_.string().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "DELETE FROM reports WHERE student_key = 'email:20240117';"
                         "UPDATE reports SET student_key = substr(student_key, instr(student_key, ':') + 1);"
                         "PRAGMA user_version = 0;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closed before the restart so the server can change the file without meeting a lock.
  sqlite3_close(db);
  start_server();
  EXPECT_EQ(load("20240117", "NULL"), by_number);
  // After the carry-over the bare number must have become an enrolment number and not an address.
  EXPECT_EQ(load("NULL", "20240117"), "[{}]");
  expect_counters(load("NULL", "rita@quillo.test"), 40);
  EXPECT_EQ(json::parse(load("NULL", "ana.souza@quillo.test"))[0]["window-to-the-world_completude_feito"], "4");
}

TEST_F(SchoolServerTest, RefusesACompressedBodyBeforeReadingIt) {
  // Inflated whole before any check, a small compressed body can take gigabytes.
  httplib::Client client("127.0.0.1", server_->port());
  // Makes the client compress the body and name the encoding in a header, which is enough for the
  // server to refuse it.
  client.set_compress(true);
  auto res = client.Post("/telvo_app/quillo/save_data.php", report_form("NULL", "rita@quillo.test", 5));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 415);
  EXPECT_EQ(load("NULL", "rita@quillo.test"), "[{}]");
}

TEST_F(SchoolServerTest, TheBodyCapHoldsForFormsAsItsOptionSays) {
  // The HTTP library caps forms at 8 KiB of its own; the server's option is the one cap.
  const std::string email = std::string(20 * 1024, 'a') + "@quillo.test";
  auto res = post("/telvo_app/quillo/check_user_new.php", {{"myform_hash", kHash}, {"Email", email}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, kUnknownAccountText);

  // Now the option is below the library's own figure: 5000 letters exceed 4096, while the short
  // form that follows still passes.
  start_server([](ServerOptions& o) { o.max_body_bytes = 4096; });
  res = post("/telvo_app/quillo/check_user_new.php", {{"myform_hash", kHash}, {"Email", std::string(5000, 'a')}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  res = post("/telvo_app/quillo/check_user_new.php", {{"myform_hash", kHash}, {"Email", "ana.souza@quillo.test"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(SchoolServerTest, ASecondServerOnTheSamePortDoesNotStart) {
  ServerOptions options;
  // Its own database, so the shared port is the only thing that can stop it from starting.
  options.db_path = db_.string() + "-second";
  options.port = server_->port();
  options.log = [](const std::string&) {};
  SchoolServer second(options);
  EXPECT_FALSE(second.start());
  EXPECT_NE(second.error().find("cannot bind"), std::string::npos) << second.error();
  // Stopping a server that never started must do nothing.
  second.stop();
  fs::remove(options.db_path);
  EXPECT_EQ(get("/filiais-zr/dadosc/get2")->status, 200);  // the first one still answers
}

// A loopback connection that sends the start of a request and then a byte now and then.
class Dripper {
 public:
  // The outcome of the connection is stored for the test to check, because fatal test assertions
  // cannot be used in a constructor.
  explicit Dripper(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Ends inside a header value with no line break, so each later byte only makes that value
    // longer and the head never ends.
    send("GET /filiais-zr/dadosc/get2 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  // The object owns the socket, and a copy would close it twice. Lists of them therefore hold
  // pointers.
  ~Dripper() { ::close(fd_); }
  bool connected() const { return connected_; }
  // The server may have closed already. MSG_NOSIGNAL turns the signal that would end the process
  // into an error, and that error is ignored.
  void send(const std::string& s) { (void)::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
  // True once the server has closed the connection (within `ms`), with or without an answer.
  bool closed_by_server(int ms) {
    pollfd p{fd_, POLLIN, 0};
    // No event within the time means the connection is still open; a failed poll counts the same.
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[512];
    // Reads until nothing is left, since an answer sent before the close would otherwise hide the
    // end of the stream. A result of 0 is the close itself, EAGAIN means drained but still open,
    // and other errors, such as a reset, count as closed.
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0) return true;
      if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
      answer_.append(buf, static_cast<size_t>(n));
    }
  }
  const std::string& answer() const { return answer_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string answer_;
};

TEST_F(SchoolServerTest, ClientsThatDripTheirRequestsHoldUpNobody) {
  std::vector<std::unique_ptr<Dripper>> slow;
  for (int k = 0; k < 40; ++k) {
    slow.push_back(std::make_unique<Dripper>(server_->port()));
    ASSERT_TRUE(slow.back()->connected());
  }
  // Declared before the thread, as is slow, because the thread uses both by reference.
  std::atomic<bool> done{false};
  std::thread drip([&] {
    while (!done) {
      for (auto& d : slow) d->send("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  // A normal request meanwhile. The bound only tells a wait for a free thread (seconds, or
  // never) from an answer (milliseconds).
  httplib::Client client("127.0.0.1", server_->port());
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  auto res = client.Get("/filiais-zr/dadosc/get2");
  // The thread is stopped and joined before the assertion: a failed ASSERT returns at once, and
  // destroying a thread that is still joinable ends the whole program.
  done = true;
  drip.join();
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
}

// More waiting connections than answering threads: some connected and silent, some with half a
// head, some with a whole head and half the body it announced. None holds a thread while it
// waits, so a normal request is answered at once.
TEST_F(SchoolServerTest, MoreHalfOpenConnectionsThanThreadsHoldUpNobody) {
  start_server([](ServerOptions& o) {
    // Four threads face 32 waiting connections: 12 with half a head, 12 silent and 8 with part of
    // a body. The limit of a minute keeps the server from freeing itself by cutting them off
    // during the test.
    o.threads = 4;
    o.read_limit_ms = 60000;
  });
  std::vector<std::unique_ptr<Dripper>> half_head;
  for (int k = 0; k < 12; ++k) half_head.push_back(std::make_unique<Dripper>(server_->port()));
  for (auto& d : half_head) ASSERT_TRUE(d->connected());
  std::vector<int> raw;  // silent ones, then ones whose announced body never comes
  for (int k = 0; k < 20; ++k) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server_->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // From the 13th on, a complete head announces 100 bytes of body but only the 6 of "myform"
    // follow.
    if (k >= 12) {
      const std::string head =
          "POST /telvo_app/quillo/load_user2.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nmyform";
      ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    }
    raw.push_back(fd);
  }
  // The bound only tells a wait for a free thread (a minute, the read limit) from an answer.
  httplib::Client client("127.0.0.1", server_->port());
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  auto res = client.Get("/filiais-zr/dadosc/get2");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  // A form as well, because its body has to be read, which is the step the last 8 connections are
  // stuck in.
  auto form = post("/telvo_app/quillo/load_user2.php",
                   {{"myform_hash", kHash}, {"app_id", "6"}, {"matricula", "NULL"}, {"email", "ana.souza@quillo.test"}});
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  for (int fd : raw) ::close(fd);
}

TEST_F(SchoolServerTest, AClientStillSendingItsRequestAtTheReadLimitIsCutOff) {
  start_server([](ServerOptions& o) { o.read_limit_ms = 300; });
  Dripper d(server_->port());
  ASSERT_TRUE(d.connected());
  bool closed = false;
  // The bytes come closer together than the 300 ms limit, so a limit that began again at each byte
  // would never run out. Only one on the whole request closes the connection.
  for (int k = 0; k < 50 && !closed; ++k) {  // a byte every 100 ms for at most 5 s
    d.send("x");
    // The wait for the close also sets the pace of the bytes.
    closed = d.closed_by_server(100);
  }
  EXPECT_TRUE(closed) << d.answer();
}

TEST_F(SchoolServerTest, ASlowServerStillAnswersRequestsThatCameInTime) {
  // The delay of --slow-ms comes after the request is read, never against the read limit.
  start_server([](ServerOptions& o) {
    // The delay is longer than the read limit, so if it counted against the limit, both the upload
    // and the load would be cut off.
    o.read_limit_ms = 200;
    o.slow_ms = 500;
  });
  auto res = post("/telvo_app/quillo/save_data.php", report_form("NULL", "rita@quillo.test", 9));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  expect_counters(load("NULL", "rita@quillo.test"), 9);
}

TEST(SchoolServerCommandLine, ReadsFlagsAndRefusesBadOnes) {
  CommandLine cl = parse_command_line({"--port", "8080", "--db", "s.db", "--seed", "--form-hash", "ABCDEFGH1234",
                                       "--host", "127.0.0.2", "--domain", "@school.test", "--slow-ms", "250"});
  ASSERT_EQ(cl.error, "");
  EXPECT_EQ(cl.options.port, 8080);
  EXPECT_EQ(cl.options.db_path, "s.db");
  EXPECT_TRUE(cl.options.seed);
  EXPECT_EQ(cl.options.form_hash, "ABCDEFGH1234");
  EXPECT_EQ(cl.options.host, "127.0.0.2");
  EXPECT_EQ(cl.options.domain, "@school.test");
  EXPECT_EQ(cl.options.slow_ms, 250);

  // The database is the one flag that must be given. Port 0 asks the system for a free port, and
  // the host stays on loopback.
  cl = parse_command_line({"--db", "s.db"});
  EXPECT_EQ(cl.error, "");
  EXPECT_EQ(cl.options.port, 0);
  EXPECT_EQ(cl.options.host, "127.0.0.1");
  EXPECT_EQ(cl.options.form_hash, kDefaultFormHash);

  // From the third list on, the database is given, so the refusal comes from the other flag: a
  // port above 65535, trailing letters, a negative delay, a missing or empty hash, a domain
  // without its at sign, or an unknown name.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--port", "0"},
      {"--db", "s.db", "--port", "70000"},
      {"--db", "s.db", "--port", "80x"},
      {"--db", "s.db", "--slow-ms", "-1"},
      {"--db", "s.db", "--form-hash"},
      {"--db", "s.db", "--form-hash", ""},
      {"--db", "s.db", "--domain", "quillo.test"},
      {"--db", "s.db", "--verbose"},
  };
  for (const auto& args : bad) {
    // Joined only to show in the message which list was wrongly accepted.
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_NE(parse_command_line(args).error, "") << joined;
  }
}

}  // namespace
}  // namespace quillo::school
