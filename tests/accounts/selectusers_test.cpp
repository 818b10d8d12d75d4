// The user picker: the list it builds from the app state's users, and what a tap selects.

#include "accounts/selectusers.h"
#include "accounts_fixture.h"

namespace quillo::accounts_test {
namespace {

class UserPicker : public AccountsTest {
 protected:
  void open_with(std::vector<std::string> ids) {
    for (size_t k = 0; k < ids.size(); ++k) m().users[k] = ids[k];
    open("select_users");
    picker = f->scene().find_component_of<selectusers>();
    ASSERT_NE(picker, nullptr);
  }
  View& btns() { return f->view("Canvas/UserList/content/btns"); }
  std::string caption(size_t k) { return btns().child(k)->child(0)->text->text; }
  float content_height() { return f->view("Canvas/UserList/content").size.y; }

  selectusers* picker = nullptr;
};

TEST_F(UserPicker, NoUsersGiveNoButtonsTheFirstPageAndAFriendlyNote) {
  open_with({});
  EXPECT_EQ(btns().child_count(), 0u);
  EXPECT_EQ(content_height(), 1224.f);
  EXPECT_TRUE(shown("Canvas/vazio"));
  EXPECT_TRUE(f->log.has("Temos: 0"));
  EXPECT_TRUE(f->log.has("<quillo> Entrando no for..."));
}

TEST_F(UserPicker, ContentGrowsByAPagePerSixUsers) {
  const std::pair<int, float> cases[] = {{1, 1224}, {5, 1224}, {6, 3272}, {11, 3272}, {12, 5320}, {100, 33992}};
  for (const auto& [n, height] : cases) {
    SCOPED_TRACE(n);
    DataModel::reset();
    std::vector<std::string> ids;
    for (int k = 0; k < n; ++k) ids.push_back("aluno" + std::to_string(k));
    make();
    open_with(ids);
    EXPECT_EQ(content_height(), height);
    EXPECT_EQ(picker->array_tamanho, n);
    ASSERT_EQ(btns().child_count(), static_cast<size_t>(n));
    // Made in slot order, named by slot, and under the container that lays them out.
    EXPECT_EQ(btns().child(0)->name, "user0");
    EXPECT_EQ(btns().child(static_cast<size_t>(n - 1))->name, "user" + std::to_string(n - 1));
    EXPECT_EQ(picker->users[static_cast<size_t>(n - 1)], btns().child(static_cast<size_t>(n - 1)));
    EXPECT_FALSE(shown("Canvas/vazio"));
    EXPECT_EQ(f->view("Canvas/UserList").scroll->normalized.y, 1.f);
  }
}

TEST_F(UserPicker, CaptionsDropTheSchoolDomainAndCutLongNamesByCharacters) {
  struct Case {
    const char* id;
    const char* caption;
  };
  const Case cases[] = {
      {"ana.souza@quillo.test", "ana.souza"},
      {"ana@outra-escola.org", "ana@outra-escola.org"},  // not the school's domain: shown as it is
      {"ana@quillo.test.br", "ana@quillo.test.br"},      // the domain inside another one: kept whole
      {"20231234", "20231234"},
      {"Conceição Brandão Ferraz!", "Conceição Brandão Ferraz!"},        // 25 characters, 28 bytes
      {"Conceição Brandão Ferraz!!", "Conceição Brandão Ferraz!..."},    // 26 characters
      {"maria.eduarda.dos.santos.oliveira@quillo.test", "maria.eduarda.dos.santos...."},
  };
  std::vector<std::string> ids;
  for (const Case& c : cases) ids.push_back(c.id);
  open_with(ids);
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(caption(k), cases[k].caption) << cases[k].id;
  EXPECT_TRUE(f->log.has("EMAIL FICOU: ana.souza"));
  EXPECT_FALSE(f->log.contains("EMAIL FICOU: ana@outra"));
  EXPECT_TRUE(f->log.has("5) Item = 26"));
  EXPECT_TRUE(f->log.has("Temos: 7"));
}

// Each card carries its student's initial and a colour that follows the name, in the listing's
// order; a lone card sits in the middle of the screen.
TEST_F(UserPicker, CardsShowAnInitialAndAColourPerStudentAndALoneCardIsCentred) {
  open_with({"bruno@quillo.test", "20231234", "élia", "ana"});
  const auto initial = [&](size_t k) { return btns().child(k)->find("inicial")->text->text; };
  const auto colour = [&](size_t k) { return btns().child(k)->find("avatar")->image->color; };
  EXPECT_EQ(initial(0), "B");
  EXPECT_EQ(initial(1), "2");
  EXPECT_EQ(initial(2), "é");  // one character, not one byte
  EXPECT_EQ(initial(3), "A");
  EXPECT_EQ(caption(3), "ana");  // the order stays the listing's
  const Color ana = colour(3);

  // Alone, on a phone and on a landscape tablet whose canvas is wider than the list.
  for (const Vec2 screen : {Vec2{1080, 1920}, Vec2{2048, 1536}}) {
    DataModel::reset();
    f.reset();
    make(screen);
    open_with({"ana"});
    f->frames(1);
    EXPECT_EQ(colour(0), ana);  // the same student, the same colour
    const Rect card = btns().child(0)->screen_bounds();
    EXPECT_NEAR(card.x + card.w / 2, screen.x / 2, 2) << screen.x;
  }
}

TEST_F(UserPicker, TheDomainIsStrippedByItsConfiguredLength) {
  make();
  f->settings.set(setting::email_domain_suffix, "@alunos.escola.example");
  open_with({"pedro.alves@alunos.escola.example", "pedro@quillo.test"});
  EXPECT_EQ(caption(0), "pedro.alves");
  EXPECT_EQ(caption(1), "pedro@quillo.test");
}

TEST_F(UserPicker, AnEmptySlotInsideTheCountKeepsTheTemplateAndDoesNothing) {
  // Two ids, but with a gap: slots 0 and 1 are listed, so slot 1's button has no user.
  m().users[0] = std::string("ana.souza@quillo.test");
  m().users[2] = std::string("20231234");
  open("select_users");
  ASSERT_EQ(btns().child_count(), 2u);
  EXPECT_EQ(caption(1), "Aluno · Student");
  f->run("tap user1");
  EXPECT_EQ(scene_name(), "select_users");
  EXPECT_FALSE(f->log.contains("cliquei no user"));
}

TEST_F(UserPicker, TappingAUserReadsTheirRecordAndOpensTheMenu) {
  struct Case {
    const char* id;
    Text email, matricula;  // what the app state holds after the tap, before the record is read
  };
  const Case cases[] = {
      {"ana.souza@quillo.test", std::string("ana.souza@quillo.test"), std::string()},
      {"ana@outra-escola.org", std::string("ana@outra-escola.org"), std::string()},
      {"20231234", std::nullopt, std::string("20231234")},
      {"Bruno Lima", std::nullopt, std::string("Bruno Lima")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    DataModel::reset();
    make();
    DataModel stored;  // the record as the sign-in wrote it
    stored.email = c.email ? c.email : std::string(c.id);
    stored.ww_feitas = 3;
    stored.localidade = 4;
    write_record_for(c.id, stored);
    open_with({"someone@quillo.test", c.id});
    f->run("tap user1");
    EXPECT_TRUE(f->log.has(std::string("cliquei no user >") + c.id));
    EXPECT_TRUE(f->log.has("USER SALVO: " + quillo::shown(c.email) + " || " + quillo::shown(c.matricula)));
    EXPECT_TRUE(f->log.has("<quillo>LOAD no FILE: " + data(record_file_name(std::string(c.id)))));
    EXPECT_EQ(scene_name(), "menu");
    EXPECT_EQ(m().ww_feitas, 3);
    EXPECT_EQ(m().localidade, 4);
    EXPECT_TRUE(m().logado);
  }
}

TEST_F(UserPicker, ADamagedRecordIsToldOnceByNameAndKeptAside) {
  make();
  std::filesystem::copy_file(std::string(QUILLO_TEST_DATA) + "/records/damaged_truncated.dat", data("userinfo_20231234.dat"));
  open_with({"someone@quillo.test", "20231234"});
  EXPECT_FALSE(message_shown());
  f->run("tap user1");
  f->frames(1);
  // The picker stays and says which record and where it went.
  EXPECT_EQ(scene_name(), "select_users");
  ASSERT_TRUE(message_shown());
  EXPECT_NE(message().find("\"20231234\" (userinfo_20231234.dat.damaged)"), std::string::npos) << message();
  EXPECT_NE(message().find("quillo-record dump"), std::string::npos);
  EXPECT_TRUE(f->files.exists(data("userinfo_20231234.dat.damaged")));
  EXPECT_FALSE(shown("user1"));
  EXPECT_EQ(m().matricula, std::string());  // nobody taken over
  f->run("tap Canvas/popUp_Box/btn_ok");
  // Told once: the next visit lists the others and says nothing more.
  open("select_users");
  EXPECT_FALSE(message_shown());
}

TEST_F(UserPicker, ARecordSetAsideOnAnotherScreenIsToldWhenThePickerOpens) {
  m().kept_aside = {{"Maria", "userinfo_Maria.dat.damaged"}, {"Jo", "userinfo_Jo.dat.damaged"}};
  open_with({"someone@quillo.test"});
  ASSERT_TRUE(message_shown());
  EXPECT_NE(message().find("\"Maria\" (userinfo_Maria.dat.damaged), \"Jo\" (userinfo_Jo.dat.damaged)"),
            std::string::npos)
      << message();
  EXPECT_TRUE(m().kept_aside.empty());
}

TEST_F(UserPicker, TheTappedUserWinsOverAnEnrolmentNumberLeftByAnEarlierOne) {
  make();
  DataModel earlier, ana;
  earlier.matricula = std::string("99999");
  earlier.ww_feitas = 1;
  ana.email = std::string("ana.souza@quillo.test");
  ana.ww_feitas = 4;
  write_record_for("99999", earlier);
  write_record_for("ana.souza@quillo.test", ana);
  write_record_for("a", ana);
  m().matricula = std::string("99999");  // a user whose record could not be read stays signed in
  open_with({"ana.souza@quillo.test", "a"});
  f->run("tap user0");
  EXPECT_EQ(m().ww_feitas, 4);
  EXPECT_EQ(m().email, std::string("ana.souza@quillo.test"));

  // A one-character id is no enrolment number for the record service: it is read as the e-mail.
  m().matricula = std::string("99999");
  m().ww_feitas = 0;
  open("select_users");
  f->run("tap user1");
  EXPECT_TRUE(f->log.has("<quillo>LOAD no FILE: " + data("userinfo_a.dat")));
  EXPECT_EQ(m().ww_feitas, 4);
}

TEST_F(UserPicker, AUserWhoseRecordIsGoneStillOpensTheMenu) {
  m().ww_feitas = 2;
  open_with({"carla@quillo.test"});
  f->run("tap user0");
  EXPECT_EQ(scene_name(), "menu");
  EXPECT_EQ(m().email, std::string("carla@quillo.test"));
  EXPECT_EQ(m().ww_feitas, 2);
  EXPECT_FALSE(m().logado);
}

TEST_F(UserPicker, AddUserAndMenuShortcutShowLoadingAndLeave) {
  open_with({"ana.souza@quillo.test"});
  picker->GotoLogin();
  EXPECT_TRUE(shown("Canvas/loading"));
  f->frames(1);
  EXPECT_EQ(scene_name(), "login");

  open("select_users");
  f->run("tap Canvas/rodape/btn_menu");
  EXPECT_EQ(scene_name(), "menu");
  EXPECT_EQ(m().matricula, std::string());
  EXPECT_FALSE(m().email);  // nobody was selected
  EXPECT_FALSE(m().logado);

  open("select_users");
  f->run("tap Canvas/rodape/btn_add");
  EXPECT_EQ(scene_name(), "login");
}

}  // namespace
}  // namespace quillo::accounts_test
