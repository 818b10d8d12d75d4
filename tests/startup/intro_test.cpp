// The splash: lists the record files into the app state, reports the launch, opens the picker.

#include <algorithm>

#include <gtest/gtest.h>

#include "startup/screen_fixture.h"

namespace quillo {
namespace {

using testing::ScreenFixture;

constexpr float kStep = 0.25f;  // exact in binary, so the 2 seconds fall on a frame

std::vector<std::string> listed_users() {
  std::vector<std::string> out;
  for (const auto& u : DataModel::instance().users)
    if (u) out.push_back(*u);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Splash, ListsTheRecordFilesAndOpensThePickerTwoSecondsAfterItStarts) {
  ScreenFixture f;
  f.put_data_file("userinfo_ana@quillo.test.dat");
  f.put_data_file("userinfo_12345.dat");
  f.put_data_file("notes.txt");
  f.open("intro");

  f.frames(1, kStep);
  EXPECT_EQ(listed_users(), (std::vector<std::string>{"12345", "ana@quillo.test"}));
  EXPECT_TRUE(f.log.has("<quillo>Application Version : 0.1.0-test"));
  EXPECT_TRUE(f.log.has(">>>100 <> 100"));  // the users' capacity and the document's array_tamanho
  EXPECT_EQ(f.event_names(), (std::vector<std::string>{"App launched"}));
  EXPECT_TRUE(f.analytics.events().front().data.empty());

  f.frames(7, kStep);  // 1.75 s after the start
  EXPECT_EQ(f.scene_name(), "intro");
  f.frames(1, kStep);
  EXPECT_EQ(f.scene_name(), "select_users");
}

TEST(Splash, OpensThePickerAlsoWithoutAnyUser) {
  ScreenFixture f;
  f.open("intro");
  f.frames(9, kStep);
  EXPECT_EQ(f.scene_name(), "select_users");
  EXPECT_TRUE(listed_users().empty());
}

TEST(Splash, EveryVisitListsAgainAndReportsTheLaunchAgain) {
  ScreenFixture f;
  f.put_data_file("userinfo_12345.dat");
  f.open("intro");
  f.frames(9, kStep);
  ASSERT_EQ(f.scene_name(), "select_users");

  f.put_data_file("userinfo_777.dat");
  f.open("intro");
  f.frames(1, kStep);
  EXPECT_EQ(listed_users(), (std::vector<std::string>{"12345", "777"}));
  EXPECT_EQ(f.analytics.count("App launched"), 2u);
}

}  // namespace
}  // namespace quillo
