// The services every screen with a record service shares: the message box, the activity timer
// and the back key.

#include "state_fixture.h"

#include "app/register_all.h"
#include "app/scene_table.h"

namespace quillo {
namespace {

using namespace state_test;

TEST_F(StateTest, TheMessageBoxShowsItsTextAndItsButtonsCloseIt) {
  EXPECT_FALSE(box().active());
  fc->ShowMsg("Preencha todos os campos");
  EXPECT_TRUE(box().active());
  EXPECT_EQ(box_text(), "Preencha todos os campos");
  EXPECT_TRUE(f->log.has("MESSAGE: Preencha todos os campos"));
  fc->ShowMsg("Olá");  // a second message replaces the first
  EXPECT_EQ(box_text(), "Olá");
  EXPECT_EQ(f->view("Canvas/popUp_Box/title").text->text, "Quillo");

  f->run("tap Canvas/popUp_Box/ok");
  EXPECT_FALSE(box().active());
  fc->ShowMsg("again");
  f->run("tap Canvas/popUp_Box/cancel");
  EXPECT_FALSE(box().active());
}

// The shared box of the screens: its title, icon and next step follow the kind of message, and
// the message itself is shown as given.
TEST(MessageBox, TitleIconAndNextStepFollowTheKind) {
  DataModel::reset();
  testing::EngineFixture f(scene_table());
  register_all(f.registry);
  ASSERT_TRUE(f.engine->open_now("select_users")) << f.engine->last_error();
  auto* fc = f.scene().find_component_of<FunctionsClass>();
  ASSERT_NE(fc, nullptr);
  auto text = [&](const char* p) { return f.view(std::string("Canvas/popUp_Box/") + p).text->text; };

  fc->ShowMsg("Erro de acesso ao sistema!", MsgKind::error, "Confira a internet.");
  EXPECT_EQ(text("msg"), "Erro de acesso ao sistema!");
  EXPECT_EQ(text("title"), "Erro · Error");
  EXPECT_EQ(f.view("Canvas/popUp_Box/icon").image->emoji, "❌");
  EXPECT_TRUE(f.view("Canvas/popUp_Box/next").active_in_hierarchy());
  EXPECT_EQ(text("next"), "Confira a internet.");

  // A later notice does not keep the error's look.
  fc->ShowMsg("Olá");
  EXPECT_EQ(text("title"), "Aviso · Notice");
  EXPECT_EQ(f.view("Canvas/popUp_Box/icon").image->emoji, "💬");
  EXPECT_FALSE(f.view("Canvas/popUp_Box/next").active_in_hierarchy());

  fc->ShowMsg("Progresso enviado! · Progress sent!", MsgKind::success);
  EXPECT_EQ(f.view("Canvas/popUp_Box/icon").image->emoji, "✅");
  EXPECT_EQ(f.log.count("MESSAGE: Progresso enviado! · Progress sent!"), 1u);
}

TEST_F(StateTest, AMessageBoxWithoutItsTextChildIsLeftAlone) {
  // Five children: no child at index 5.
  box().detach_child(box().child(5));
  fc->ShowMsg("Erro de acesso ao sistema!");
  EXPECT_FALSE(box().active());
  EXPECT_TRUE(f->log.contains("<quillo>MESSAGE not shown: popUp_Box"));

  fc->popUp_Box = nullptr;
  fc->ShowMsg("Erro de acesso ao sistema!");
  fc->Ok_msgClick();
  EXPECT_TRUE(f->log.has("<quillo>MESSAGE not shown: no popUp_Box panel"));
  EXPECT_TRUE(f->log.has("<quillo>MESSAGE box not closed: no popUp_Box panel"));
}

TEST_F(StateTest, TheTimerCountsWholeSecondsHalfwayToEven) {
  EXPECT_EQ(fc->MeuTimer, 0);
  fc->ChangeTimer();
  f->frames(1, 2.5f);
  EXPECT_EQ(fc->MeuTimer, 2);
  f->frames(1, 1.0f);
  EXPECT_EQ(fc->MeuTimer, 4);  // 3.5
  f->frames(1, 0.25f);
  EXPECT_EQ(fc->MeuTimer, 4);  // 3.75
  f->frames(1, 0.5f);
  EXPECT_EQ(fc->MeuTimer, 4);  // 4.25

  fc->ChangeTimer();  // stop: the values stay
  f->frames(3, 1.0f);
  EXPECT_EQ(fc->MeuTimer, 4);
  EXPECT_FLOAT_EQ(fc->myTimer, 4.25f);

  // Started and stopped within one frame: the count restarts at 0, MeuTimer keeps its value.
  fc->ChangeTimer();
  fc->ChangeTimer();
  f->frames(2, 1.0f);
  EXPECT_EQ(fc->MeuTimer, 4);
  EXPECT_FLOAT_EQ(fc->myTimer, 0.f);

  // A restart counts from 0 again.
  fc->ChangeTimer();
  EXPECT_EQ(fc->MeuTimer, 4);  // until the next frame's count
  f->frames(1, 0.5f);
  EXPECT_EQ(fc->MeuTimer, 0);
  f->frames(1, 1.0f);
  EXPECT_EQ(fc->MeuTimer, 2);  // 1.5
}

TEST_F(StateTest, TheBackKeyOpensTheMenu) {
  f->engine->press_back();
  f->frames(1);
  EXPECT_EQ(scene_name(), "menu");
}

TEST_F(StateTest, LayoutsReachTheServiceByName) {
  const TypeInfo* t = f->registry.find("FunctionsClass");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->fields.at("popUp_Box").kind, FieldKind::view);
  EXPECT_EQ(t->fields.at("AccountURL").kind, FieldKind::text);
  EXPECT_EQ(t->fields.at("AccountURL_Load").kind, FieldKind::text);
  const std::pair<const char*, ArgKind> ops[] = {
      {"Save", ArgKind::text},          {"Load", ArgKind::none},         {"GetUsers", ArgKind::none},
      {"LimpaDados", ArgKind::none},    {"AcertoMatriculaEmail", ArgKind::none},
      {"LoadData_User", ArgKind::none}, {"SaveDataFromUser", ArgKind::text},
      {"ShowMsg", ArgKind::text},       {"Ok_msgClick", ArgKind::none},  {"Ok_cancelClick", ArgKind::none},
      {"ChangeTimer", ArgKind::none}};
  for (const auto& [name, arg] : ops) {
    ASSERT_TRUE(t->ops.count(name)) << name;
    EXPECT_EQ(t->ops.at(name).arg, arg) << name;
  }
}

}  // namespace
}  // namespace quillo
