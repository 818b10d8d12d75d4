// The progress exchange with the school server over the scripted HTTP client: the forms sent,
// how a report answer lands in the app state (or changes nothing), and how an upload answer is
// judged.

#include <algorithm>

#include "platform/settings/settings.h"
#include "state_fixture.h"

namespace quillo {
namespace {

using namespace state_test;

// The tests put the host from the settings in front of these paths to check a request's address,
// while queued answers are given the path alone.
constexpr const char* kLoad = "/telvo_app/quillo/load_user2.php";
constexpr const char* kSave = "/telvo_app/quillo/save_data.php";

// A full report as the school server sends it: every value a JSON string.
nlohmann::json full_report() {
  // Any expected value in the tests below can be traced to this report. The times start at 31, 41
  // and 500, apart from the 11, 21 and 100 of fill_progress, so a value shows whether it came from
  // the server or from the device.
  nlohmann::json r = {{"id", "17"},
                      {"data", "2024-05-02 10:11:12"},
                      {"app_id", "6"},
                      {"cod_aluno", "20241234"},
                      {"email", "ana@escola.test"},
                      {"window-to-the-world_completude_feito", "2"},
                      {"window-to-the-world_completude_total", "4"},
                      {"window-to-the-world_tempo_a", "31"},
                      {"window-to-the-world_tempo_b", "32"},
                      {"window-to-the-world_tempo_c", "33"},
                      {"window-to-the-world_tempo_d", "34"},
                      {"augmented-reality_completude_feito", "1"},
                      {"augmented-reality_completude_total", "2"},
                      {"augmented-reality_completude_tempo_a", "41"},
                      {"augmented-reality_completude_tempo_b", "-42"},
                      {"my-vocabulary_completude_feito", "12"},
                      {"my-vocabulary_completude_total", "28"}};
  // The report names the categories in lower case, the upload form in upper case: category 27 is
  // "my-vocabulary_tempo_ab" here with the value "527", and "MV_TempoAB" in the form.
  for (int c = 0; c < kCategories; ++c) {
    std::string letter = DataModel::mv_letter(c);
    for (char& ch : letter) ch = static_cast<char>(ch + ('a' - 'A'));
    r["my-vocabulary_tempo_" + letter] = std::to_string(500 + c);
  }
  return r;
}

// The loader takes the report as the first element of an array. The same object sent bare counts
// as no report, as the "an_object" row of the table below checks.
std::string answer_of(const nlohmann::json& report) { return nlohmann::json::array({report}).dump(); }

// The lines appear in the log in this order, other lines between them allowed.
::testing::AssertionResult in_order(const std::vector<std::string>& log, const std::vector<std::string>& lines) {
  auto at = log.begin();
  for (const std::string& line : lines) {
    at = std::find(at, log.end(), line);
    if (at == log.end()) return ::testing::AssertionFailure() << "not found in order: \"" << line << "\"";
    // Stepping past the match makes a line that is listed twice appear twice in the log, instead
    // of matching the same entry again.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

class ExchangeTest : public StateTest {
 protected:
  // The handler captures the fixture and reads `reply` when a request arrives, so a test can
  // change the answer between two exchanges without setting a new handler.
  void SetUp() override {
    StateTest::SetUp();
    hash = f->settings.get(setting::form_hash);
    host = f->settings.get(setting::school_server_host);
    // Requests that no queued answer matches get whatever `reply` says now.
    f->http.set_handler([this](const FakeHttpClient::Request&) { return reply; });
  }
  // Checks after each test of this fixture that the form hash, which both requests send, reached
  // no log line. Tests that clear the log are checked only for the lines written after the last
  // clear.
  void TearDown() override {
    for (const std::string& line : f->log.lines()) EXPECT_EQ(line.find(hash), std::string::npos) << line;
    StateTest::TearDown();
  }
  // Runs a report load against a scripted answer until its scene change.
  void load_with(HttpResult answer) {
    // The answer has to be in place before the request goes out. After a failed answer the two
    // frames end with the message open and the scene unchanged, so tests of failures close the box
    // themselves.
    reply = std::move(answer);
    fc->LoadData_User();
    f->frames(2);
  }
  // As a control of the layout calls it: by name, started as a timed step.
  void upload(const std::string& scene) {
    // Going through the registry also checks that the operation is registered under this name and
    // takes its scene from the string argument.
    f->registry.find("FunctionsClass")->ops.at("SaveDataFromUser").call(*fc, OpArg{.s = scene});
  }
  std::string hash, host;
  // A test that sends a request without scripting an answer gets a failed exchange, not an
  // accidental success.
  HttpResult reply = failure("no answer scripted");
};

// Holds the answer back to see the upload while it waits, then compares the whole form. The form
// is a sequence, so a field in the wrong place fails as much as a wrong value.
TEST_F(ExchangeTest, TheUploadSendsOneFormOfTheFortyFourFieldsInOrder) {
  m().matricula = std::string("20241234");
  m().email = std::string("ana@escola.test");
  fill_progress(m());
  f->http.answer(kSave, ok_text("\"relatório salvo!\""), {.held = true});
  upload("");
  f->frames(2);
  EXPECT_TRUE(fc->upload_running);
  // Until this call the upload can't finish, which is what lets upload_running be seen as true
  // above and false below.
  f->http.release();
  f->frames(2);
  EXPECT_FALSE(fc->upload_running);

  // The counts and times are the ones fill_progress put into the app state: WW times from 11, AR
  // times from 21 and, in the loop below, MV times from 100.
  Form expected = {{"myform_hash", hash}, {"app_id", "6"}, {"Matricula", "20241234"}, {"Email", "ana@escola.test"},
                   {"WW_Feitas", "2"}, {"WW_Total", "4"}, {"WW_TempoA", "11"}, {"WW_TempoB", "12"},
                   {"WW_TempoC", "13"}, {"WW_TempoD", "14"}, {"AR_Feitas", "1"}, {"AR_Total", "2"},
                   {"AR_TempoA", "21"}, {"AR_TempoB", "22"}, {"MV_Feitas", "5"}, {"MV_Total", "28"}};
  for (int c = 0; c < kCategories; ++c)
    expected.emplace_back("MV_Tempo" + DataModel::mv_letter(c), std::to_string(100 + c));
  ASSERT_EQ(f->http.requests().size(), 1u);
  EXPECT_EQ(f->http.requests()[0].method, HttpMethod::Post);
  EXPECT_EQ(f->http.requests()[0].url, host + kSave);
  EXPECT_EQ(f->http.requests()[0].form, expected);
  // The loop above takes its names from mv_letter and its length from kCategories, so a change in
  // either would move the expected form too. The fixed numbers stop that: 16 single fields and 28
  // categories make 44, and the last letter is AB.
  EXPECT_EQ(expected.size(), 44u);
  EXPECT_EQ(expected.back().first, "MV_TempoAB");
  EXPECT_TRUE(f->log.has("Enviei: 20241234 / ana@escola.test"));
  EXPECT_EQ(fc->last_upload_ok, true);
}

// An empty matricula and an absent email are both sent as "NULL". The empty array brings no
// report, yet the load still writes a record and goes on to the menu.
TEST_F(ExchangeTest, TheLoadSendsItsFormAndFillsMissingIdsWithNull) {
  // Nobody signed in: matricula empty, email absent.
  load_with(ok_text("[]"));
  ASSERT_EQ(f->http.requests().size(), 1u);
  EXPECT_EQ(f->http.requests()[0].url, host + kLoad);
  EXPECT_EQ(f->http.requests()[0].form,
            (Form{{"myform_hash", hash}, {"app_id", "6"}, {"matricula", "NULL"}, {"email", "NULL"}}));
  EXPECT_TRUE(f->log.has("Editei a matricula: NULL"));
  // The filler is stored in the app state, not just in the form, and therefore also decides the
  // name of the record file.
  EXPECT_EQ(m().matricula, std::string("NULL"));
  EXPECT_EQ(record_in("userinfo_NULL.dat").matricula, std::string("NULL"));
  EXPECT_EQ(scene_name(), "menu");
}

// Each address falls back on its own: the "custom" scene sets only the save address, and the load
// address is still built from the host.
TEST_F(ExchangeTest, TheEndpointsComeFromTheHostUnlessTheDocumentSetsThem) {
  EXPECT_EQ(fc->AccountURL, host + kSave);
  EXPECT_EQ(fc->AccountURL_Load, host + kLoad);
  ASSERT_TRUE(f->engine->open_now("custom"));
  auto* custom = f->scene().find_component_of<FunctionsClass>();
  EXPECT_EQ(custom->AccountURL, "https://reports.example/save");
  EXPECT_EQ(custom->AccountURL_Load, host + kLoad);
}

// Saves a full record, clears the app state, signs in again and loads. The result must combine
// three sources: counts and times from the report, stamps worked out from the done count, and the
// rest from the device's record.
TEST_F(ExchangeTest, AReportIsLaidOverTheDevicesRecordAndWritten) {
  // The student's record on the device, with own items and a photo.
  m().matricula = std::string("20241234");
  m().email = std::string("ana@escola.test");
  fill_progress(m());
  // The report's done count is 2, so this stamp has to be gone after the load. It would survive if
  // the stamps were kept from the record instead of being set anew.
  m().ww_selo4 = true;
  fc->Save("");
  const PlayerData stored = current();
  // Copies the array itself, not the pointer to it, so the comparison at the end doesn't depend on
  // what happens to the shared array in between.
  const auto clicks = *m().mv_clicks;
  // A fresh start of the app, then the sign-in: only the identity is known.
  DataModel::reset();
  // The load finds the device's record through the user id, so the identity must be set again
  // after the reset.
  m().matricula = std::string("20241234");
  m().email = std::string("ana@escola.test");

  load_with(ok_text(answer_of(full_report())));
  EXPECT_EQ(scene_name(), "menu");
  const DataModel& s = m();
  EXPECT_EQ(s.localidade, 0);
  EXPECT_TRUE(s.logado);
  EXPECT_TRUE(s.ww_selo1 && s.ww_selo2 && !s.ww_selo3 && !s.ww_selo4);
  // The report has no own items and no photo: the device's stay.
  EXPECT_EQ(s.my_photo, stored.my_photo);
  EXPECT_EQ(s.ultima_rotacao, stored.ultima_rotacao);
  EXPECT_EQ(s.PlayerCards_Array, stored.PlayerCards_Array);
  // The -42 shows that a negative number in a text is taken as it is.
  EXPECT_EQ(std::vector<int32_t>({s.ww_feitas, s.ww_total, s.ww_tempoA, s.ww_tempoB, s.ww_tempoC, s.ww_tempoD,
                                  s.ar_feitas, s.ar_total, s.ar_tempoA, s.ar_tempoB, s.mv_feitas, s.mv_total}),
            std::vector<int32_t>({2, 4, 31, 32, 33, 34, 1, 2, 41, -42, 12, 28}));
  for (int c = 0; c < kCategories; ++c) EXPECT_EQ(s.mv_tempo(c), 500 + c) << c;
  // Identity and the other fields are not the server's to change.
  EXPECT_EQ(s.matricula, std::string("20241234"));
  EXPECT_EQ(s.email, std::string("ana@escola.test"));
  EXPECT_EQ(*s.mv_clicks, clicks);
  // The merged state has to be on disk too, not only in memory.
  EXPECT_EQ(record_in("userinfo_20241234.dat"), from_app_state(s));

  const std::string body = answer_of(full_report());
  // The body is plain ASCII, so its byte size equals the character count in the "Tam=" line. 522
  // is the time full_report gives to category 22, and 12 / 28 are its vocabulary counts.
  EXPECT_TRUE(in_order(f->log.lines(),
                       {"<quillo>Fazendo POST ->20241234", "RECEBI DO POST: " + body, "ERRO DO POST: ",
                        "--- RELATORIO RECEBIDO! >> - " + body + " Tam=" + std::to_string(body.size()),
                        "<quillo>Relatorio RECUPERADO: " + body, "1", "<quillo>ID:17",
                        "<quillo>data:2024-05-02 10:11:12", "<quillo>app_id:6", "<quillo>cod_aluno:20241234",
                        "<quillo>email:ana@escola.test", "2", "TENHO AQUI -> 522", ">>>>>> RECEBI COMPLETUDE: 12 / 28"}));
}

// A count from 1 to 4 sets that many stamps from the first upward; 0, 5 and -1 clear all four. The
// count itself is stored unchanged even when it is out of that range.
TEST_F(ExchangeTest, TheStampsFollowTheDoneCount) {
  struct Case {
    const char* done;
    bool s1, s2, s3, s4;
  };
  for (const Case& c : {Case{"0", 0, 0, 0, 0}, Case{"1", 1, 0, 0, 0}, Case{"3", 1, 1, 1, 0}, Case{"4", 1, 1, 1, 1},
                        Case{"5", 0, 0, 0, 0}, Case{"-1", 0, 0, 0, 0}}) {
    SCOPED_TRACE(c.done);
    // The load before ended in the menu, so the screen is opened again and fc is fetched from the
    // new scene; the old pointer belongs to a scene that has been left.
    ASSERT_TRUE(f->engine->open_now("screen"));
    fc = f->scene().find_component_of<FunctionsClass>();
    // All stamps start set, so a false below proves that the load cleared it.
    m().ww_selo1 = m().ww_selo2 = m().ww_selo3 = m().ww_selo4 = true;
    nlohmann::json r = full_report();
    r["window-to-the-world_completude_feito"] = c.done;
    f->http.clear_requests();
    load_with(ok_text(answer_of(r)));
    EXPECT_EQ(std::vector<bool>({m().ww_selo1, m().ww_selo2, m().ww_selo3, m().ww_selo4}),
              std::vector<bool>({c.s1, c.s2, c.s3, c.s4}));
    EXPECT_EQ(m().ww_feitas, std::stoi(c.done));
  }
}

// Time keys are optional, unlike the completude totals, whose absence makes the whole report
// invalid. An absent time becomes 0 and does not keep the device's value.
TEST_F(ExchangeTest, AMissingTimeKeyGivesZeroAndAnIntegerNumberIsTaken) {
  m().matricula = std::string("20241234");
  // These two values go into the device's record first. Without them the zeros below could simply
  // be the initial state.
  m().mv_tempoK = 50;
  m().ww_tempoB = 9;
  fc->Save("");
  nlohmann::json r = full_report();
  r.erase("my-vocabulary_tempo_k");
  r.erase("window-to-the-world_tempo_b");
  r["augmented-reality_completude_tempo_a"] = 77;  // a number, not a text
  load_with(ok_text(answer_of(r)));
  EXPECT_EQ(m().mv_tempoK, 0);
  EXPECT_EQ(m().ww_tempoB, 0);
  // The neighbouring key is still there, so a gap must not shift or clear the times around it.
  EXPECT_EQ(m().ww_tempoC, 33);
  EXPECT_EQ(m().ar_tempoA, 77);
}

// Answers after which the app state is the device's record, nothing is written and "menu" opens.
struct Unchanged {
  // Also becomes the last part of the test's name, so it must be unique and made of letters,
  // digits and underscores.
  const char* name;
  std::string body;
  std::string log;  // a line that says why, or a part of it
};

// Takes a JSON value, not a string, so that a row can also put a number, a boolean or null where
// the server sends text.
std::string with(const char* key, nlohmann::json value) {
  nlohmann::json r = full_report();
  r[key] = std::move(value);
  return answer_of(r);
}
std::string without(const char* key) {
  nlohmann::json r = full_report();
  r.erase(key);
  return answer_of(r);
}

// GoogleTest finds this by argument type when it prints a parameter, so it has to stay in the
// namespace of Unchanged.
void PrintTo(const Unchanged& u, std::ostream* os) { *os << u.name; }

class AnswersThatChangeNothing : public ExchangeTest, public ::testing::WithParamInterface<Unchanged> {};

// Saves a record, clears the state and loads it back under a bad answer. Equality with the state
// before then means two things: the device's record was read, and not one value of the report was
// laid over it.
TEST_P(AnswersThatChangeNothing, LeaveTheRecordAndOpenTheMenu) {
  m().matricula = std::string("20241234");
  m().email = std::string("ana@escola.test");
  fill_progress(m());
  fc->Save("");
  const PlayerData before = current();
  const Bytes file = read_bytes(data("userinfo_20241234.dat"));
  // Moves the file's time an hour back, so that even a rewrite with identical bytes would show.
  fs::last_write_time(data("userinfo_20241234.dat"), fs::file_time_type::clock::now() - std::chrono::hours(1));
  // Read back instead of reusing the value just set, because the file system may store it with
  // less precision.
  const auto written_at = fs::last_write_time(data("userinfo_20241234.dat"));
  DataModel::reset();
  m().matricula = std::string("20241234");
  m().email = std::string("ana@escola.test");

  load_with(ok_text(GetParam().body));
  EXPECT_EQ(current(), before);
  EXPECT_TRUE(m().logado);  // the record was read
  EXPECT_EQ(read_bytes(data("userinfo_20241234.dat")), file);
  EXPECT_EQ(fs::last_write_time(data("userinfo_20241234.dat")), written_at);
  EXPECT_EQ(scene_name(), "menu");
  EXPECT_TRUE(f->log.contains(GetParam().log)) << GetParam().log;
  // A useless answer is not asked for a second time.
  EXPECT_EQ(f->http.requests().size(), 1u);
}

// Enough for rows where one value is refused; the rows that give a key instead check that the log
// names it.
const std::string kInvalid = "<quillo>Relatorio INVALIDO: ";

// The first rows hold no report: an empty object, an empty array, or a body that isn't an array
// and is handled as "[]". The others hold a report or structure that is refused. 2147483648 is one
// more than an int32_t can hold. In "element_not_object" the second element is an object, but the
// first one decides. "bad_last_time_key" spoils only the last of the 28 categories, so it shows
// that all values are checked before the first is stored.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswersThatChangeNothing,
    ::testing::Values(
        Unchanged{"no_report", "[{}]", "Não foram encontrados dados deste user no e-tarvin"},
        Unchanged{"empty_array", "[]", "<quillo>Relatorio RECUPERADO: []"},
        Unchanged{"not_json", "<html>Fatal error</html>", "<quillo>Relatorio RECUPERADO: []"},
        Unchanged{"an_object", full_report().dump(), "<quillo>Relatorio RECUPERADO: []"},
        Unchanged{"element_not_object", "[\"17\", {}]", "element 0 is not an object"},
        Unchanged{"too_deep", std::string(100, '[') + std::string(100, ']'), "nests deeper than"},
        Unchanged{"missing_required", without("augmented-reality_completude_total"),
                  "missing key \"augmented-reality_completude_total\""},
        Unchanged{"letters", with("window-to-the-world_completude_total", "4a"), "\"window-to-the-world_completude_total\""},
        Unchanged{"empty_text", with("my-vocabulary_completude_feito", ""), kInvalid},
        Unchanged{"space", with("my-vocabulary_completude_feito", " 12"), kInvalid},
        Unchanged{"plus", with("my-vocabulary_completude_feito", "+12"), kInvalid},
        Unchanged{"fraction_text", with("my-vocabulary_completude_feito", "1.5"), kInvalid},
        Unchanged{"beyond_int32", with("my-vocabulary_completude_feito", "2147483648"), kInvalid},
        Unchanged{"fraction_number", with("my-vocabulary_completude_feito", 1.5), kInvalid},
        Unchanged{"boolean", with("my-vocabulary_completude_feito", true), kInvalid},
        Unchanged{"null", with("my-vocabulary_completude_feito", nullptr), kInvalid},
        Unchanged{"bad_last_time_key", with("my-vocabulary_tempo_ab", "x"), "\"my-vocabulary_tempo_ab\""}),
    [](const ::testing::TestParamInfo<Unchanged>& i) { return std::string(i.param.name); });

// With no record on the device and no report, the new student must get the initial values, not
// what the previous one left in memory. The identity, the sign-in and the device's user list stay.
TEST_F(ExchangeTest, ANewStudentWhoseReportIsMissingStartsFromTheInitialState) {
  // The student before left progress, own items and an enrolment option in the app state.
  fill_progress(m());
  m().clicks = 9;
  m().users[0] = std::string("20231234");
  m().matricula = std::string("NULL");
  m().email = std::string("nova@escola.test");
  m().logado = true;
  for (HttpResult answer : {ok_text("[{}]"), ok_text("[]"), failure("Could not connect to server")}) {
    SCOPED_TRACE(answer.text + answer.error);
    // Kept so that each answer meets the same leftovers; the end of the loop puts it back.
    DataModel before = m();
    ASSERT_TRUE(f->engine->open_now("screen"));
    fc = f->scene().find_component_of<FunctionsClass>();
    // The round before wrote this file. If it stayed, the load would find a record and the student
    // would no longer be new.
    fs::remove(data("userinfo_nova@escola.test.dat"));
    load_with(answer);
    // Only the failed request stops at a message, which must be closed before the menu opens. The
    // two empty answers are already in the menu here.
    if (scene_name() == "screen") f->run("tap Canvas/popUp_Box/ok");
    f->frames(2);
    EXPECT_EQ(scene_name(), "menu");
    // A default DataModel with just the identity filled in is what "initial state" means for both
    // the memory and the file.
    DataModel expected;
    expected.matricula = std::string("NULL");
    expected.email = std::string("nova@escola.test");
    EXPECT_EQ(current(), from_app_state(expected));
    EXPECT_EQ(record_in("userinfo_nova@escola.test.dat"), from_app_state(expected));
    EXPECT_EQ(m().users[0], std::string("20231234"));
    EXPECT_TRUE(m().logado);
    EXPECT_EQ(m().clicks, 0);
    m() = std::move(before);
  }
}

// Covers both kinds of failure, no connection and an error status; both give the student the same
// message, while the log keeps the particular reason.
TEST_F(ExchangeTest, AFailedLoadShowsTheMessageThenWritesTheRecordAndOpensTheMenu) {
  for (HttpResult failed : {failure("Could not connect to server"), error_status(500)}) {
    SCOPED_TRACE(failed.error);
    ASSERT_TRUE(f->engine->open_now("screen"));
    fc = f->scene().find_component_of<FunctionsClass>();
    m().matricula = std::string("20241234");
    // Log and file are cleared each round, so the checks below can't be met by what the round
    // before left.
    f->log.clear();
    fs::remove(data("userinfo_20241234.dat"));
    load_with(failed);
    // The student reads the message first: the menu opens once it is closed.
    f->frames(30);
    // Thirty more frames have passed, so it is the tap that opens the menu and not a delay.
    EXPECT_EQ(scene_name(), "screen");
    EXPECT_TRUE(box().active());
    EXPECT_EQ(box_text(), "Erro de acesso ao sistema!");
    f->run("tap Canvas/popUp_Box/ok");
    f->frames(2);
    EXPECT_EQ(scene_name(), "menu");
    EXPECT_TRUE(fs::exists(data("userinfo_20241234.dat")));
    const auto& lines = f->log.lines();
    const auto msg = std::find(lines.begin(), lines.end(), "MESSAGE: Erro de acesso ao sistema!");
    const auto save = std::find(lines.begin(), lines.end(), "<quillo>SAVE DATa...");
    // Positions in the log stand for time: the message has to come before the save begins.
    EXPECT_TRUE(msg != lines.end() && msg < save);
    EXPECT_TRUE(f->log.has("ERRO DO POST: " + failed.error));
  }
}

// A load that is still waiting must end with its scene. Otherwise a late answer would sign the
// student in, write a record and pull the app from "x" to the menu.
TEST_F(ExchangeTest, ASceneChangeEndsAWaitingLoad) {
  m().matricula = std::string("20241234");
  f->http.answer(kLoad, ok_text(answer_of(full_report())), {.held = true});
  fc->LoadData_User();
  f->frames(1);
  f->engine->open("x");
  f->frames(1);
  // Released only once the scene has changed, so a load that had survived would act on the report
  // in the next frames.
  f->http.release();
  f->frames(3);
  EXPECT_EQ(scene_name(), "x");
  EXPECT_FALSE(m().logado);
  EXPECT_FALSE(fs::exists(data("userinfo_20241234.dat")));
}

// The expected text is 16 characters long and is looked for after skipping one character, normally
// the opening quote. What follows it is not judged, and neither is which character was skipped.
TEST_F(ExchangeTest, AnUploadIsAcceptedWhenCharactersTwoToSeventeenSaySo) {
  m().matricula = std::string("20241234");
  struct Case {
    std::string answer;
    bool accepted;
  };
  // The "ó" takes two bytes, so the 16 characters are 17 bytes and a cut counted in bytes would
  // lose the "!". Without a leading character the cut starts at "elatório", which is why the third
  // and fourth answers fail although they contain the text.
  const Case cases[] = {{"\"relatório salvo!\"", true},
                        {"xrelatório salvo!", true},  // exactly 17 characters, 18 bytes
                        {"relatório salvo!…", false},
                        {"relatório salvo!", false},
                        {"\"relatório salvo", false},
                        {"\"RELATÓRIO SALVO!\"", false},
                        {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A fresh screen each round, so a message box left open by a refused answer isn't counted for
    // the next one.
    ASSERT_TRUE(f->engine->open_now("screen"));
    fc = f->scene().find_component_of<FunctionsClass>();
    f->log.clear();
    reply = ok_text(c.answer);
    upload("");
    f->frames(2);
    EXPECT_EQ(scene_name(), "screen");
    EXPECT_EQ(fc->last_upload_ok, c.accepted);
    EXPECT_EQ(f->log.has("<quillo>Relatorio Salvo OK!"), c.accepted);
    EXPECT_EQ(f->log.has("<quillo>ERRO"), !c.accepted);
    EXPECT_EQ(box().active(), !c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(box_text(), "Error on save data");
    }
    EXPECT_TRUE(f->log.has("--------- FIM SAVE ----------"));
  }
  // One request for each answer: a refused upload is not sent again.
  EXPECT_EQ(f->http.requests().size(), std::size(cases));
}

// Checks the log of an accepted, a refused and a failed upload. A failed one has no lines about
// the answer but still logs the closing line.
TEST_F(ExchangeTest, TheUploadLogsItsStepsInOrderAndCountsCharacters) {
  struct Case {
    Text email;
    HttpResult answer;
    std::string sent;
    std::vector<std::string> after;  // the lines after the wait
  };
  // "Tam" counts characters: the quoted answer has 16 and two quotes, so 18, though it is 19 bytes
  // long. The "--->" line shows the part that is compared, already without its first character.
  const Case cases[] = {
      {std::string("ana@escola.test"), ok_text("\"relatório salvo!\""), "Enviei: 20241234 / ana@escola.test",
       {"--- RELATORIO ENVIADO! Recebido >> - \"relatório salvo!\" Tam=18", "--->relatório salvo!",
        "<quillo>Relatorio Salvo OK!"}},
      {std::string("ana@escola.test"), ok_text("relatório salvo!"), "Enviei: 20241234 / ana@escola.test",
       {"--- RELATORIO ENVIADO! Recebido >> - relatório salvo! Tam=16", "--->elatório salvo!", "<quillo>ERRO"}},
      {std::nullopt, failure("Could not resolve host"), "Enviei: 20241234 / NULL", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.text + c.answer.error);
    ASSERT_TRUE(f->engine->open_now("screen"));
    fc = f->scene().find_component_of<FunctionsClass>();
    m().matricula = std::string("20241234");
    m().email = c.email;
    f->log.clear();
    reply = c.answer;
    upload("");
    f->frames(2);
    // The four lines before the wait are the same for each case apart from the one naming the
    // student, where an absent email is logged as NULL.
    std::vector<std::string> lines = {"Agora SALVANDO no SERVER", ">>20241234<<", c.sent,
                                      "##### esperando retorno ######"};
    lines.insert(lines.end(), c.after.begin(), c.after.end());
    lines.push_back("--------- FIM SAVE ----------");
    EXPECT_TRUE(in_order(f->log.lines(), lines));
  }
}

// A request that fails gets the access message, unlike an answer that arrives but is refused,
// which gives "Error on save data".
TEST_F(ExchangeTest, AFailedUploadShowsTheAccessMessage) {
  m().matricula = std::string("20241234");
  f->http.fail(kSave, "Could not resolve host");
  upload("");
  f->frames(2);
  EXPECT_TRUE(box().active());
  EXPECT_EQ(box_text(), "Erro de acesso ao sistema!");
  EXPECT_EQ(fc->last_upload_ok, false);
  EXPECT_EQ(f->http.requests().size(), 1u);
}

// An id counts from two characters on, and "NULL" doesn't count. The cases cover empty, absent,
// "NULL" and the one-character "7"; with neither id usable, the upload stops before any request.
TEST_F(ExchangeTest, AnUploadWithNobodySignedInIsRefusedAndSendsNothing) {
  struct Case {
    Text matricula, email;
  };
  for (const Case& c : {Case{std::string(), std::nullopt}, Case{std::string("NULL"), std::string("NULL")},
                        Case{std::string("7"), std::string()}}) {
    SCOPED_TRACE(shown(c.matricula) + " / " + shown(c.email));
    ASSERT_TRUE(f->engine->open_now("screen"));
    fc = f->scene().find_component_of<FunctionsClass>();
    m().matricula = c.matricula;
    m().email = c.email;
    // Names a real scene on purpose: a refused upload must stay on the screen, so that the message
    // can be read.
    upload("AR-menu");
    f->frames(2);
    EXPECT_TRUE(f->http.requests().empty());
    EXPECT_TRUE(box().active());
    EXPECT_EQ(box_text(), FunctionsClass::kMsgNobodySignedIn);
    EXPECT_EQ(fc->last_upload_ok, false);
    EXPECT_FALSE(fc->upload_running);
    EXPECT_EQ(scene_name(), "screen");
    // Unlike the load, a refused upload does not write "NULL" into the app state.
    EXPECT_EQ(m().matricula, c.matricula);
    EXPECT_EQ(m().email, c.email);
  }
}

// The length is counted in characters, so "é" with its two bytes is still too short and the screen
// stays. The result of the upload makes no difference to the scene change.
TEST_F(ExchangeTest, TheUploadOpensASceneOfTwoCharactersOrMore) {
  m().matricula = std::string("20241234");
  struct Case {
    const char* scene;
    const char* after;
  };
  for (const Case& c : {Case{"", "screen"}, Case{"x", "screen"}, Case{"é", "screen"}, Case{"AR-menu", "AR-menu"}}) {
    for (bool accepted : {true, false}) {
      SCOPED_TRACE(std::string(c.scene) + (accepted ? " accepted" : " failed"));
      ASSERT_TRUE(f->engine->open_now("screen"));
      fc = f->scene().find_component_of<FunctionsClass>();
      reply = accepted ? ok_text("\"relatório salvo!\"") : failure("down");
      upload(c.scene);
      f->frames(2);
      // After a failure the scene opens within the same two frames, without waiting for a message
      // to be closed, as a failed load does.
      EXPECT_EQ(scene_name(), c.after);
    }
  }
}

}  // namespace
}  // namespace quillo
