// The app's command line: values are checked, never read as 0 when they are not numbers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/headless.h"

namespace quillo {
namespace {

// Feeds argument lists straight to parse_args and compares its verdict, its message and the
// AppOptions it fills with fixed expectations. A BadLine pairs a refused list with a fragment its
// message must hold, so the rest of the wording may change freely. The help text from usage is
// searched for chosen names and lines. The last test reads the README as text and rebuilds its
// command table from HeadlessDriver::commands(), so the two have to be edited together.
struct BadLine {
  std::vector<std::string> args;
  const char* says;  // part of the message
};

TEST(CommandLine, RefusesWhatItCannotRead) {
  // The right form alone is not enough: 10x10 reads as WxH and 2 is a number, yet both must be
  // refused, while 2048x1536 and 0.5 pass in ReadsEveryOption.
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
  // An assert, not an expect, because the next line dereferences the optional.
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
  // The script's commands follow the options.
  const size_t commands = help.find("Script commands:");
  ASSERT_NE(commands, std::string::npos) << help;
  EXPECT_LT(help.find("--headless"), commands);
  // The search starts at the heading, so a match among the options does not count.
  for (const char* line : {"  expect count PATH N", "  wait network", "the number of active children of a view"})
    EXPECT_NE(help.find(line, commands), std::string::npos) << line;
}

// The README's table of the driver's commands is the command table, row for row.
TEST(CommandLine, ReadmeListsTheDriversCommands) {
  std::ifstream in(std::string(QUILLO_TEST_DATA) + "/../../README.md");
  ASSERT_TRUE(in);
  std::vector<std::string> readme;
  bool section = false, table = false;
  for (std::string line; std::getline(in, line);) {
    // Each level-two heading switches the flag on or off; deeper headings start with ### and leave
    // it as it is.
    if (line.starts_with("## ")) section = line == "## The headless driver";
    if (!section) continue;
    if (line == "| command | what it does |") table = true;
    else if (table && !line.starts_with("|")) break;
    else if (table && !line.starts_with("|---")) readme.push_back(line);
  }
  std::vector<std::string> rows;
  for (const auto& c : HeadlessDriver::commands()) {
    // A command without help text gets no row, so the README must not list it either.
    if (c.help.empty()) continue;
    std::string usage = std::string(c.name) + (c.args.empty() ? "" : " " + std::string(c.args));
    // A bare | would end the table cell, so each gets a backslash. Resuming at + 2 steps over both
    // characters: in a|b the bar at 1 moves to 2 and the search goes on from 3.
    for (size_t at = usage.find('|'); at != std::string::npos; at = usage.find('|', at + 2)) usage.insert(at, "\\");
    rows.push_back("| `" + usage + "` | " + std::string(c.help) + " |");
  }
  std::string expected;
  for (const auto& r : rows) expected += r + "\n";
  EXPECT_EQ(readme, rows) << "the README's rows should read:\n" << expected;
}

}  // namespace
}  // namespace quillo
