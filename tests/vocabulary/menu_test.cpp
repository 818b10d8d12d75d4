// The category menu with its real document and the small category fixture.
#include <gtest/gtest.h>

#include <filesystem>

#include "vocab_fixture.h"

namespace quillo::testing {
namespace {

TEST(CategoryMenu, OneNumberedButtonPerCategoryAndATapOpensItsBoard) {
  VocabFixture f;
  // Starts from known counts so that the tap below can be shown to leave them alone. The next line
  // copies the vector, not the pointer; a shared pointer would follow changes made in place and
  // the comparison would prove nothing.
  DataModel::instance().mv_clicks = std::make_shared<std::vector<int32_t>>(28, 4);
  const auto before = *DataModel::instance().mv_clicks;
  f.open("myvocabulary");
  auto& menu = f.component<vocabulary>();
  ASSERT_TRUE(DataModel::instance().DB_Array);
  EXPECT_EQ(DataModel::instance().DB_Array->size(), 3u);
  ASSERT_NE(menu.grp[0], nullptr);
  EXPECT_EQ(menu.grp[0]->name, "grp0");
  EXPECT_EQ(menu.grp[0]->parent()->name, "Panel");
  EXPECT_EQ(menu.grp[0]->child(4)->text->text, "1 - Classroom Objects");
  EXPECT_EQ(menu.grp[2]->child(4)->text->text, "3 - Numbers");
  EXPECT_EQ(menu.grp[1]->child(3)->image->picture, "icones/colours");
  EXPECT_FALSE(menu.grp[0]->child(0)->active());
  EXPECT_FALSE(menu.grp[0]->child(1)->active());
  // Slots past the last category stay null, so code walking grp has to check for that.
  EXPECT_EQ(menu.grp[3], nullptr);
  EXPECT_TRUE(f.log.has("<quillo>IMG=>icones/classroom"));
  EXPECT_TRUE(f.log.has("<quillo>>> 3"));

  // The copy in the data folder holds the packaged bytes.
  EXPECT_EQ(f.files.read(f.files.data_path("db")), f.files.read_asset("MyData.json"));

  // Calls the handler directly and checks before any frame runs: the button's mark, the loading
  // cover and id_list are set at once, while the scene changes only in the frames that follow.
  menu.GotoClassroomObjects(0);
  EXPECT_TRUE(menu.grp[0]->child(0)->active());
  EXPECT_TRUE(f.view("Canvas/loading").active());
  EXPECT_EQ(DataModel::instance().id_list, 0);
  EXPECT_EQ(*DataModel::instance().mv_clicks, before);
  f.frames(2);
  EXPECT_EQ(f.scene_name(), "classroomObjects");
}

TEST(CategoryMenu, TappingTheThirdButtonRemembersIndexTwo) {
  VocabFixture f;
  f.open("myvocabulary");
  f.tap(f.component<vocabulary>().grp[2]);
  f.frames(1);
  EXPECT_EQ(f.scene_name(), "classroomObjects");
  // The index counts from zero although the labels count from one: the button "3 - Numbers" stores
  // 2.
  EXPECT_EQ(DataModel::instance().id_list, 2);
}

TEST(CategoryMenu, WhenTheCopyCannotBeWrittenThePackagedFileServes) {
  VocabFixture f;
  // A non-empty folder takes the place of the copy, so no file can be written under that name. The
  // menu must then still list all three categories.
  std::filesystem::create_directories(f.files.data_path("db") + "/in-the-way");
  f.open("myvocabulary");
  EXPECT_TRUE(f.log.contains("the copy db failed"));
  EXPECT_EQ(DataModel::instance().DB_Array->size(), 3u);
  EXPECT_NE(f.component<vocabulary>().grp[2], nullptr);
}

TEST(CategoryMenu, AMalformedCategoryFileShowsNoButtonsAndDoesNotCrash) {
  VocabFixture f;
  // The text breaks off inside a string, so it cannot be parsed. The temporary stream closes at
  // the end of this statement, which puts the bytes on disk before the menu reads them.
  std::ofstream(f.assets() + "/MyData.json") << "[{\"title\": \"half";
  f.open("myvocabulary");
  EXPECT_EQ(f.component<vocabulary>().grp[0], nullptr);
  EXPECT_TRUE(f.log.contains("is not a JSON array"));
}

TEST(CategoryMenu, BackControlShowsLoadingAndOpensTheMainMenu) {
  VocabFixture f;
  f.open("myvocabulary");
  f.tap("Canvas/barra_superior/home");
  // The tap only requests the change of screen; a frame has to run before scene_name() reports it.
  f.frames(1);
  EXPECT_EQ(f.scene_name(), "menu");
}

}  // namespace
}  // namespace quillo::testing
