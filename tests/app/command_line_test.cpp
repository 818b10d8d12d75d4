// The app's command line: values are checked, never read as 0 when they are not numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"

namespace quillo {
namespace {

struct BadLine {
  std::vector<std::string> args;
  const char* says;  // part of the message
};

TEST(CommandLine, RefusesWhatItCannotRead) {
  const BadLine cases[] = {
      {{"--quit-after", "abc"}, "--quit-after"},
      {{"--quit-after", "-3"}, "--quit-after"},
      {{"--screen", "1080"}, "--screen takes WxH"},
      {{"--screen", "10x10"}, "--screen takes WxH"},
      {{"--frame-step", "0"}, "--frame-step takes seconds"},
      {{"--frame-step", "2"}, "--frame-step"},
      {{"--seed", "many"}, "--seed"},
      {{"--screenshot-after", "x", "a.png"}, "--screenshot-after takes N FILE"},
      {{"--screenshot-after", "5"}, "--screenshot-after"},
      {{"--data"}, "--data"},
      {{"--bogus"}, "--bogus"},
      {{"stray"}, "stray"},
  };
  for (const auto& c : cases) {
    AppOptions o;
    std::string msg;
    EXPECT_FALSE(parse_args(c.args, o, msg)) << c.args[0];
    EXPECT_NE(msg.find(c.says), std::string::npos) << c.args[0] << ": " << msg;
  }
}

TEST(CommandLine, ReadsEveryOption) {
  AppOptions o;
  std::string msg;
  ASSERT_TRUE(parse_args({"--screen", "2048x1536", "--script", "s.txt", "--out", "o", "--data", "d", "--seed", "7",
                          "--frame-step", "0.5", "--screenshot-after", "20", "w.png", "--quit-after", "40", "--quiet",
                          "--first-scene", "AR-menu"},
                         o, msg))
      << msg;
  EXPECT_EQ(o.screen.x, 2048);
  EXPECT_TRUE(o.screen_given);
  EXPECT_TRUE(o.headless);  // a script runs headless
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.out, "o");
  EXPECT_EQ(o.data_dir, "d");
  ASSERT_TRUE(o.seed.has_value());
  EXPECT_EQ(*o.seed, 7u);
  EXPECT_DOUBLE_EQ(o.frame_step, 0.5);
  EXPECT_EQ(o.screenshot_after, 20);
  EXPECT_EQ(o.screenshot_path, "w.png");
  EXPECT_EQ(o.quit_after, 40);
  EXPECT_FALSE(o.verbose);
  EXPECT_EQ(o.first_scene, "AR-menu");
}

TEST(CommandLine, HelpListsEveryOption) {
  AppOptions o;
  std::string msg;
  EXPECT_FALSE(parse_args({"--help"}, o, msg));
  EXPECT_EQ(msg, "help");
  const std::string help = usage();
  for (const char* name : {"--screen", "--headless", "--script", "--camera", "--quit-after", "--audio", "--quiet"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace quillo
