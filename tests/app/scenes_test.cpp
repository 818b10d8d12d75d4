// Every scene of the app: its document loads with the real components, on phone and tablet.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/register_all.h"
#include "app/scene_table.h"
#include "state/DataModel.h"
#include "support/fixture.h"

namespace quillo {
namespace {

struct Screen {
  const char* name;
  Vec2 size;
};

class EveryScene : public ::testing::TestWithParam<Screen> {};

TEST_P(EveryScene, LoadsAndRunsAFewFrames) {
  DataModel::reset();
  const auto table = scene_table();
  ASSERT_EQ(table.size(), 15u);
  for (const auto& entry : table) {
    testing::EngineFixture f(table, GetParam().size);
    register_all(f.registry);
    ASSERT_TRUE(f.engine->open_now(entry.name)) << f.engine->last_error();
    EXPECT_EQ(f.scene().build_index(), entry.build_index);
    f.frames(3);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryScene,
                         ::testing::Values(Screen{"phone", {1080, 1920}}, Screen{"tablet", {1536, 2048}},
                                           Screen{"landscape", {1024, 768}}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SceneTable, IndicesFollowTheBackKeyRule) {
  const auto table = scene_table();
  auto index = [&](const std::string& n) {
    for (const auto& e : table)
      if (e.name == n) return e.build_index;
    return -1;
  };
  EXPECT_EQ(index("menu"), 3);
  EXPECT_EQ(index("AR-menu"), 8);
  EXPECT_EQ(index("intro"), 1);
  // Every document in the assets folder is in the table, so none is forgotten.
  for (const auto& f : std::filesystem::directory_iterator(testing::source_assets() + "/scenes"))
    if (f.is_regular_file()) {
      EXPECT_GE(index(f.path().stem().string()), 0) << f.path();
    }
}

TEST(StartUp, OpensTheSplashOneSecondAfterTheFirstFrame) {
  DataModel::reset();
  testing::EngineFixture f(scene_table());
  register_all(f.registry);
  ASSERT_TRUE(f.engine->open_now("start")) << f.engine->last_error();
  f.frames(60);  // one second has not passed after the first frame
  EXPECT_EQ(f.scene().name(), "start");
  f.frames(1);
  EXPECT_EQ(f.scene().name(), "intro");
  EXPECT_EQ(f.log.count("<quillo>Check called!"), 1u);
  EXPECT_EQ(f.log.count("Achei o OBB file!"), 1u);
  // Every frame after the first logs the three lines of the check.
  EXPECT_EQ(f.log.count("<quillo>ANDROID GO!!!!!"), 61u);
  EXPECT_EQ(f.log.count("NADA de OBB file..."), 60u);
  EXPECT_TRUE(f.log.contains("<quillo>Procurar obb em: " + f.files.assets_dir() + " ->>False"));
}

TEST(StartUp, NextSceneComesFromTheDocument) {
  testing::TempDir dir;
  const std::string doc = dir.path() + "/start.json";
  {
    std::ofstream(doc) << R"({ "scene": "start", "build_index": 0,
      "views": [ { "name": "Canvas", "canvas": true } ],
      "components": [ { "type": "initial", "on": "Canvas", "values": { "nextScene": "menu" } } ] })";
  }
  // The assets folder is a made-up package path, so the other documents are named in full.
  auto table = scene_table();
  for (auto& e : table) e.document = testing::source_assets() + "/" + e.document;
  table[0].document = doc;
  // The menu's shared pieces are packaged files: the installation folder holds them.
  const std::string assets = dir.path() + "/x.obb/assets";
  std::filesystem::create_directories(assets + "/scenes");
  std::filesystem::copy(testing::source_assets() + "/scenes/pieces", assets + "/scenes/pieces");
  testing::EngineFixture f(table, {1080, 1920}, assets);
  register_all(f.registry);
  ASSERT_TRUE(f.engine->open_now("start")) << f.engine->last_error();
  f.frames(61);
  EXPECT_EQ(f.scene().name(), "menu");
  EXPECT_TRUE(f.log.contains("->>True"));
}

}  // namespace
}  // namespace quillo
