// The settings screen: who is signed in, log-out, deletion of the user's record file, upload.

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/http/fake_http_client.h"
#include "startup/Settings.h"
#include "state/FunctionsClass.h"
#include "startup/screen_fixture.h"

namespace quillo {
namespace {

using testing::ScreenFixture;

// Compared word for word with the sixth child of the confirm box, so a new wording in the screen
// must be changed here too.
constexpr const char* kQuestion = "Seus dados de usuário serão perdidos, tem certeza que deseja prosseguir?";
constexpr const char* kUser = "Canvas/perfil/txt_tmp";

// One signed-in user and the label it must give. Text can hold no value at all, so the rows can
// tell a missing e-mail (std::nullopt) from an empty string and from the literal id "NULL".
struct UserCase {
  const char* name;
  Text matricula;
  Text email;
  const char* suffix;  // the configured e-mail domain suffix
  // The whole label with its "User: " prefix. The test also derives the guest notice and the
  // "EMAIL FICOU: " log line from it, so for ana that line reads "EMAIL FICOU: User: ana".
  const char* shown;
  bool stripped;  // logs "EMAIL FICOU: "
};

// GoogleTest finds this by argument-dependent lookup and prints the case name when a row fails. It
// must stay in the namespace of UserCase, or the lookup misses it.
void PrintTo(const UserCase& c, std::ostream* os) { *os << c.name; }

class SettingsUser : public ::testing::TestWithParam<UserCase> {};

// The suffix and the ids go in after the fixture is built, because its constructor resets the
// DataModel, and before the screen opens and runs its first frame, after which the label is read.
TEST_P(SettingsUser, ShowsTheEnrolmentNumberOrTheEmailWithoutTheSchoolDomain) {
  const UserCase& c = GetParam();
  ScreenFixture f;
  f.settings.set(setting::email_domain_suffix, c.suffix);
  DataModel::instance().matricula = c.matricula;
  DataModel::instance().email = c.email;
  f.open("settings");
  f.frames(1);
  EXPECT_EQ(f.text_of(kUser), c.shown);
  // With nobody after "User: " the screen says the student is a guest.
  EXPECT_EQ(f.shown("Canvas/perfil/convidado"), std::string(c.shown) == "User: ");
  // Checked in both directions: where the row says nothing was stripped, the line must be absent
  // from the log.
  EXPECT_EQ(f.log.has(std::string("EMAIL FICOU: ") + c.shown), c.stripped);
  EXPECT_EQ(f.text_of("Canvas/perfil/app_version"), "Quillo version: 0.1.0-test");
  // This is the free function shown, which turns a Text into a string, not the fixture's
  // shown(path), which asks whether a view is visible.
  EXPECT_TRUE(f.log.has("Em->" + shown(c.email)));
  EXPECT_TRUE(f.log.has("Ma->" + shown(c.matricula)));
}

INSTANTIATE_TEST_SUITE_P(
    Users, SettingsUser,
    ::testing::Values(
        UserCase{"enrolment", "12345", "ana@quillo.test", "@quillo.test", "User: 12345", false},
        UserCase{"two_character_enrolment", "12", "ana@quillo.test", "@quillo.test", "User: 12", false},
        UserCase{"email_with_suffix", "NULL", "ana@quillo.test", "@quillo.test", "User: ana", true},
        UserCase{"one_character_enrolment", "7", "bia@quillo.test", "@quillo.test", "User: bia", true},
        UserCase{"email_without_suffix", "NULL", "ana@gmail.com", "@quillo.test", "User: ana@gmail.com", false},
        // The suffix is stripped by its own length, counted in characters.
        UserCase{"longer_suffix", "NULL", "ana@escola.edu.br", "@escola.edu.br", "User: ana", true},
        UserCase{"accented_suffix", "NULL", "joão@escolá.br", "@escolá.br", "User: joão", true},
        // The domain only counts at the end: nothing is cut from the middle of an address.
        UserCase{"suffix_not_at_the_end", "NULL", "ana@quillo.test.br", "@quillo.test", "User: ana@quillo.test.br", false},
        UserCase{"nobody", "", std::nullopt, "@quillo.test", "User: ", false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(SettingsDelete, DeletesTheRecordFileTheListingFound) {
  // Written by other software, which did not escape the '%' of the id.
  ScreenFixture f;
  DataModel& m = DataModel::instance();
  m.matricula = "NULL";
  m.email = "50%off";
  // The '%' stands unescaped in the name, so a deletion that rebuilt the name by escaping the id
  // would miss this file. It has to use the name found in the folder.
  f.put_data_file("userinfo_50%off.dat");
  f.open("settings");
  f.frames(1);
  // The script holds one command per line. The first tap opens the question, the second confirms
  // it.
  f.run("tap Canvas/opcoes/btn_apagar\ntap Canvas/confirm_Box/btn_ok");
  EXPECT_FALSE(f.data_file_exists("userinfo_50%off.dat"));
  EXPECT_TRUE(f.log.has("<quillo>File deleted!"));
}

TEST(SettingsDelete, AsksFirstThenDeletesOnlyTheUsersRecordAndOpensTheSplash) {
  ScreenFixture f;
  DataModel& m = DataModel::instance();
  m.matricula = "12345";
  m.email = "NULL";
  // Values other than zero, so that the zeros expected after the deletion prove that the state was
  // cleared.
  m.mv_total = 28;
  m.ww_feitas = 3;
  f.put_data_file("userinfo_12345.dat");
  // The other files are near misses: another user's record, a photo that starts with the same id,
  // and the notes of both users. Only the record and the notes of 12345 may go.
  f.put_data_file("userinfo_ana@quillo.test.dat");
  f.put_data_file("12345_foto.jpg");
  f.put_data_file("notes_12345.json");
  f.put_data_file("notes_ana@quillo.test.json");
  f.open("settings");
  f.frames(1);

  f.run("tap Canvas/opcoes/btn_apagar");
  EXPECT_TRUE(f.log.has("<quillo>Open popup..."));
  EXPECT_TRUE(f.shown("Canvas/confirm_Box"));
  // The text view is reached by its position, so adding or reordering children before it in the
  // box's document breaks this line.
  EXPECT_EQ(f.view("Canvas/confirm_Box").child(5)->text->text, kQuestion);
  EXPECT_TRUE(f.data_file_exists("userinfo_12345.dat"));  // nothing happens before the OK

  f.run("tap Canvas/confirm_Box/btn_ok");
  EXPECT_FALSE(f.data_file_exists("userinfo_12345.dat"));
  EXPECT_TRUE(f.data_file_exists("userinfo_ana@quillo.test.dat"));
  EXPECT_TRUE(f.data_file_exists("12345_foto.jpg"));
  // The menu's progress notes go with the record; another user's stay.
  EXPECT_FALSE(f.data_file_exists("notes_12345.json"));
  EXPECT_TRUE(f.data_file_exists("notes_ana@quillo.test.json"));
  EXPECT_TRUE(f.log.has("<quillo>File deleted!"));
  EXPECT_EQ(f.scene_name(), "intro");
  // The reference m was taken before the deletion and is still read here, so the test relies on
  // the state being cleared in place, not replaced by a new object.
  EXPECT_EQ(shown(m.matricula), "");
  EXPECT_EQ(m.mv_total, 0);
  EXPECT_EQ(m.ww_feitas, 0);

  // The splash lists what is left and reports the launch again.
  f.frames(1);
  // The user list has a fixed number of slots, and unused ones hold no value. With 12345 gone, ana
  // moves into slot 0 and slot 1 must be empty; the notes and the photo are not listed as users.
  EXPECT_EQ(DataModel::instance().users[0], Text("ana@quillo.test"));
  EXPECT_FALSE(DataModel::instance().users[1]);
  // One, not two: the test opened the settings directly, so the splash reached through the
  // deletion is the first to run in this fixture.
  EXPECT_EQ(f.analytics.count("App launched"), 1u);
}

TEST(SettingsDelete, WithoutARecordFileNothingChangesAndTheQuestionStays) {
  ScreenFixture f;
  DataModel& m = DataModel::instance();
  m.matricula = "NULL";
  // The folder holds only bia's record, so the search for ana's must come back empty and must not
  // settle for another user's file.
  m.email = "ana@quillo.test";
  m.ww_feitas = 2;
  f.put_data_file("userinfo_bia@quillo.test.dat");
  f.open("settings");
  f.frames(1);

  // OK before any question: there is no file chosen yet.
  f.component<startup::Settings>().OK_clicked();
  EXPECT_TRUE(f.log.has("<quillo>File não existe..."));

  f.run("tap Canvas/opcoes/btn_apagar\ntap Canvas/confirm_Box/btn_ok");
  // The first line came from the direct call above, the second from the OK after the question.
  // Both end the same way: no reset, no change of scene.
  EXPECT_EQ(f.log.count("<quillo>File não existe..."), 2u);
  EXPECT_EQ(f.scene_name(), "settings");
  EXPECT_TRUE(f.shown("Canvas/confirm_Box"));
  EXPECT_EQ(f.view("Canvas/confirm_Box").child(5)->text->text, kQuestion);
  EXPECT_EQ(m.ww_feitas, 2);
  EXPECT_EQ(shown(m.email), "ana@quillo.test");
  EXPECT_TRUE(f.data_file_exists("userinfo_bia@quillo.test.dat"));

  f.run("tap Canvas/confirm_Box/btn_cancel");
  EXPECT_FALSE(f.shown("Canvas/confirm_Box"));
}

TEST(SettingsDelete, AnIdWithASlashStaysInsideTheDataFolder) {
  ScreenFixture f;
  DataModel::instance().matricula = "NULL";
  // The slash must not act as a folder separator when the record is looked up. The fixture creates
  // the folder "sub" part of this path, so the file really exists and its survival means
  // something.
  DataModel::instance().email = "sub/x";
  // What a naive path would name: a file in a folder of the data folder.
  f.put_data_file("userinfo_sub/x.dat");
  f.open("settings");
  f.frames(1);
  f.run("tap Canvas/opcoes/btn_apagar\ntap Canvas/confirm_Box/btn_ok");
  EXPECT_TRUE(f.data_file_exists("userinfo_sub/x.dat"));
  EXPECT_TRUE(f.log.has("<quillo>File não existe..."));
  EXPECT_EQ(f.scene_name(), "settings");
}

TEST(SettingsDelete, CancelClosesTheQuestionAndKeepsTheFile) {
  ScreenFixture f;
  DataModel::instance().matricula = "12345";
  f.put_data_file("userinfo_12345.dat");
  f.open("settings");
  f.frames(1);
  f.run("tap Canvas/opcoes/btn_apagar\ntap Canvas/confirm_Box/btn_cancel");
  EXPECT_FALSE(f.shown("Canvas/confirm_Box"));
  EXPECT_TRUE(f.data_file_exists("userinfo_12345.dat"));
  EXPECT_EQ(f.scene_name(), "settings");
}

// Clears the same state as a deletion and also leads to the splash, but the record stays on disk,
// so the user can still be listed there.
TEST(SettingsLeave, LogOutClearsTheStateKeepsTheFileAndOpensTheSplash) {
  ScreenFixture f;
  DataModel& m = DataModel::instance();
  m.matricula = "12345";
  m.logado = true;
  m.ar_total = 2;
  f.put_data_file("userinfo_12345.dat");
  f.open("settings");
  f.frames(1);
  f.run("tap Canvas/opcoes/btn_sair");
  EXPECT_EQ(f.scene_name(), "intro");
  EXPECT_FALSE(m.logado);
  EXPECT_EQ(m.ar_total, 0);
  EXPECT_EQ(shown(m.matricula), "");
  EXPECT_TRUE(f.data_file_exists("userinfo_12345.dat"));
}

TEST(SettingsLeave, BackToTheMenuByTheButtonTheTopBarAndTheBackKey) {
  // Each way out gets a fresh fixture, because the one before has already left the settings. The
  // trace names the failing control.
  for (const char* line : {"tap Canvas/opcoes/btn_voltar", "tap Canvas/barra_superior/home", "back"}) {
    SCOPED_TRACE(line);
    ScreenFixture f;
    f.open("settings");
    f.frames(1);
    f.run(line);
    EXPECT_EQ(f.scene_name(), "menu");
  }
}

constexpr const char* kSavePath = "/telvo_app/quillo/save_data.php";

TEST(SettingsUpload, ShowsLoadingWhileSendingThenTellsItWentThrough) {
  ScreenFixture f;
  DataModel::instance().matricula = "12345";
  // A held answer stays back until release() is called, which lets the test look at the screen
  // while the request is still under way.
  f.http.answer(kSavePath, ok_text("\nrelatório salvo!"), {.held = true});
  f.open("settings");
  f.frames(1);
  f.run("tap Canvas/opcoes/btn_enviar");
  // An assertion that stops the test, since the next line reads the first request and would index
  // an empty list without one.
  ASSERT_EQ(f.http.count(kSavePath), 1u);
  EXPECT_EQ(f.http.requests()[0].field("Matricula"), "12345");
  f.frames(10);
  EXPECT_TRUE(f.shown("Canvas/loading"));
  EXPECT_FALSE(f.shown("Canvas/popUp_Box"));

  f.http.release();
  f.frames(3);
  EXPECT_FALSE(f.shown("Canvas/loading"));
  EXPECT_TRUE(f.shown("Canvas/popUp_Box"));
  EXPECT_EQ(f.view("Canvas/popUp_Box").child(5)->text->text, "Progresso enviado! · Progress sent!");
  EXPECT_EQ(f.scene_name(), "settings");
  f.run("tap Canvas/popUp_Box/btn_ok");
  EXPECT_FALSE(f.shown("Canvas/popUp_Box"));
}

TEST(SettingsUpload, AFailureShowsTheServiceMessageInTheMessageBoxNotTheDeleteQuestion) {
  ScreenFixture f;
  DataModel::instance().matricula = "12345";
  // With a record on disk, an OK wired to the deletion by mistake would have something to delete,
  // and the checks at the end would show it.
  f.put_data_file("userinfo_12345.dat");
  f.http.fail(kSavePath, "Could not connect");
  f.open("settings");
  f.frames(1);
  f.run("tap Canvas/opcoes/btn_enviar");
  f.frames(3);
  EXPECT_FALSE(f.shown("Canvas/loading"));
  EXPECT_FALSE(f.shown("Canvas/confirm_Box"));
  ASSERT_TRUE(f.shown("Canvas/popUp_Box"));
  // Only rules out the success text; the wording of the failure is left open here.
  EXPECT_NE(f.view("Canvas/popUp_Box").child(5)->text->text, "Progresso enviado! · Progress sent!");
  // Its OK only closes the message.
  f.run("tap Canvas/popUp_Box/btn_ok");
  EXPECT_FALSE(f.shown("Canvas/popUp_Box"));
  EXPECT_TRUE(f.data_file_exists("userinfo_12345.dat"));
  EXPECT_EQ(f.scene_name(), "settings");
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

TEST(SettingsUpload, WithNobodySignedInItIsRefusedAndNothingIsSent) {
  // The picker's menu control reaches the settings with nobody signed in.
  ScreenFixture f;
  f.open("settings");
  f.frames(1);
  f.run("tap Canvas/opcoes/btn_enviar");
  f.frames(3);
  EXPECT_EQ(f.http.requests().size(), 0u);
  EXPECT_FALSE(f.shown("Canvas/loading"));
  ASSERT_TRUE(f.shown("Canvas/popUp_Box"));
  EXPECT_EQ(f.view("Canvas/popUp_Box").child(5)->text->text, FunctionsClass::kMsgNobodySignedIn);
  // The refusal must leave the ids as the reset made them: an empty enrolment number and no e-mail
  // value.
  EXPECT_EQ(DataModel::instance().matricula, std::string());
  EXPECT_FALSE(DataModel::instance().email);
}

TEST(SettingsUpload, AServerThatNeverAnswersCanBeCancelledAfterTenSeconds) {
  ScreenFixture f;
  DataModel::instance().matricula = "12345";
  // Held and never released, so only the cancel button can end this request.
  f.http.answer(kSavePath, ok_text("\nrelatório salvo!"), {.held = true});
  f.open("settings");
  f.frames(1);
  f.run("tap Canvas/opcoes/btn_enviar");
  // The two waits bracket the limit: at 9.9 seconds the button is still hidden, at 10.1 it must be
  // there.
  f.run("wait 9.9");
  EXPECT_TRUE(f.shown("Canvas/loading"));
  EXPECT_FALSE(f.shown("Canvas/loading/btn_cancelar"));
  f.run("wait 0.2");
  ASSERT_TRUE(f.shown("Canvas/loading/btn_cancelar"));
  f.run("tap Canvas/loading/btn_cancelar");
  f.frames(3);
  EXPECT_FALSE(f.shown("Canvas/loading"));
  EXPECT_EQ(f.view("Canvas/popUp_Box").child(5)->text->text, "Erro de acesso ao sistema!");
  // Cancelling must also drop the request itself, so no late answer can reach the screen.
  EXPECT_EQ(f.http.pending(), 0u);
  EXPECT_EQ(f.scene_name(), "settings");
}


// The interface sounds switch: read from the settings, turned by a tap, kept in the settings
// file over what else the file holds, and read back by the next run of the app.
TEST(SettingsSounds, TheSwitchTurnsTheSoundsOffAndOnAndTheChoiceOutlastsTheApp) {
  ScreenFixture f;
  const std::string file = f.files.data_path("settings.json");
  {
    // The inner block closes the stream, which writes the text out before load_file reads it.
    std::ofstream out(file);
    out << R"({"school_server_host": "http://127.0.0.1:9999"})";
  }
  ASSERT_TRUE(f.settings.load_file(file, nullptr));
  // The second argument is the fallback, and these checks pass the opposite of what they expect. A
  // true here cannot come from the fallback false, so a missing setting would fail the test.
  EXPECT_TRUE(f.settings.get_bool(setting::ui_sounds, false));  // on unless turned off
  f.open("settings");
  f.frames(1);
  EXPECT_EQ(f.text_of("Canvas/opcoes/sons/estado"), "Ligados · On");

  f.run("tap Canvas/opcoes/sons");
  EXPECT_FALSE(f.settings.get_bool(setting::ui_sounds, true));
  EXPECT_EQ(f.text_of("Canvas/opcoes/sons/estado"), "Desligados · Off");
  EXPECT_TRUE(f.log.has("<quillo>Settings: ui_sounds=false"));
  {
    // A new Settings object knows only what the file tells it, which stands for starting the app
    // again.
    Settings next_run;
    ASSERT_TRUE(next_run.load_file(file, nullptr));
    EXPECT_FALSE(next_run.get_bool(setting::ui_sounds, true));
    EXPECT_EQ(next_run.get(setting::school_server_host), "http://127.0.0.1:9999");  // kept
  }
  // A new visit of the screen shows the choice.
  f.open("settings");
  f.frames(1);
  EXPECT_EQ(f.text_of("Canvas/opcoes/sons/estado"), "Desligados · Off");

  f.run("tap Canvas/opcoes/sons");
  Settings next_run;
  ASSERT_TRUE(next_run.load_file(file, nullptr));
  EXPECT_TRUE(next_run.get_bool(setting::ui_sounds, false));
  EXPECT_EQ(f.text_of("Canvas/opcoes/sons/estado"), "Ligados · On");
}

TEST(SettingsSounds, ASettingsFileThatCannotBeReadIsNotWrittenOver) {
  ScreenFixture f;
  const std::string file = f.files.data_path("settings.json");
  // Ends after a comma with no closing brace, so it is not valid JSON. Saving over it would lose
  // the host the user was editing.
  const std::string mending = "{\"school_server_host\": \"http://127.0.0.1:9999\",";  // cut short by hand
  {
    std::ofstream out(file);
    out << mending;
  }
  f.settings.set_file(file);
  f.open("settings");
  f.frames(1);
  f.run("tap Canvas/opcoes/sons");
  // The switch holds for this run; the file stays as the user left it.
  EXPECT_FALSE(f.settings.get_bool(setting::ui_sounds, true));
  EXPECT_EQ(f.text_of("Canvas/opcoes/sons/estado"), "Desligados · Off");
  EXPECT_TRUE(f.log.contains("<quillo>Settings: ui_sounds not saved: "));
  std::ifstream in(file);
  // Compares the whole content, so even a partial write or a reformatted copy fails.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), mending);
}

}  // namespace
}  // namespace quillo
