// The log and the analytics file stay bounded: rotated at their cap with one older file kept,
// and long lines logged only by their start.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/analytics/analytics.h"
#include "platform/log/log.h"
#include "platform/text/utf8.h"
#include "support/fixture.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(LogFiles, TheLogKeepsItsNewestLinesInTwoFilesUnderTheCap) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/quillo.log";
  std::ofstream(path) << "from an earlier session\n";
  constexpr size_t kCap = 1000;
  {
    StdLog log(path, false, kCap);
    for (int k = 0; k < 100; ++k) log.line("line " + std::to_string(k) + std::string(40, '.'));
  }
  ASSERT_TRUE(fs::exists(path + ".1"));
  EXPECT_LE(fs::file_size(path), kCap);
  EXPECT_LE(fs::file_size(path + ".1"), kCap);
  EXPECT_FALSE(fs::exists(path + ".2"));
  // Nothing between the two files is lost: the older file ends where the newer begins.
  const auto older = lines_of(path + ".1"), newer = lines_of(path);
  ASSERT_FALSE(older.empty());
  ASSERT_FALSE(newer.empty());
  EXPECT_EQ(newer.back().substr(0, 8), "line 99.");
  const int last_older = std::stoi(older.back().substr(5));
  const int first_newer = std::stoi(newer.front().substr(5));
  EXPECT_EQ(first_newer, last_older + 1);

  // A new session appends to the file it finds and rotates it when the next line would not fit.
  StdLog again(path, false, kCap);
  again.line(std::string(kCap - 10, 'x'));
  EXPECT_EQ(fs::file_size(path), kCap - 9);
  EXPECT_EQ(lines_of(path + ".1").back().substr(0, 8), "line 99.");
}

TEST(LogFiles, AnalyticsRotatesAtItsCap) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/analytics.jsonl";
  constexpr size_t kCap = 600;
  FileAnalytics analytics(path, kCap);
  for (int k = 0; k < 40; ++k) analytics.event("MenuAcessado", {{"n", std::to_string(k)}});
  EXPECT_LE(fs::file_size(path), kCap);
  EXPECT_LE(fs::file_size(path + ".1"), kCap);
  EXPECT_NE(lines_of(path).back().find("\"39\""), std::string::npos);
  const std::string older_last = lines_of(path + ".1").back(), newer_first = lines_of(path).front();
  const auto number = [](const std::string& l) { return std::stoi(l.substr(l.rfind(":\"") + 2)); };
  EXPECT_EQ(number(newer_first), number(older_last) + 1);
}

TEST(LogFiles, LongLinesAreClippedByCharacters) {
  MemoryLog seen;
  ClippedLog log(seen, 10);
  log.line("short");
  log.line("exactly 10");
  log.line("ééééééééééé");  // 11 characters in 22 bytes
  log.line("RECEBI DO POST: " + std::string(8'000'000, 'a'));
  ASSERT_EQ(seen.lines().size(), 4u);
  EXPECT_EQ(seen.lines()[0], "short");
  EXPECT_EQ(seen.lines()[1], "exactly 10");
  EXPECT_EQ(seen.lines()[2], "éééééééééé… (1 more characters not logged)");
  EXPECT_EQ(seen.lines()[3], "RECEBI DO … (8000006 more characters not logged)");
}

}  // namespace
}  // namespace quillo
