// End to end: speaking practice on a packaged card with the real recogniser, at every screen
// shape: a word said right, a wrong one, nothing; the screen and practice.jsonl tell which.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "state/record/PlayerData.h"
#include "state/record/nrbf.h"
#include "support/fixture.h"

extern char** environ;

namespace quillo {
namespace {

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the headless app to its end (at most two minutes); its exit code, -1 on a time-out.
int run_app(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return -2;
  for (int k = 0; k < 120 * 20; ++k) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class SpeakingPractice : public ::testing::TestWithParam<const char*> {};

TEST_P(SpeakingPractice, AWordSaidRightAWrongOneAndNothingAreToldApartAndKept) {
  testing::TempDir dir;
  const std::string data = dir.path() + "/data";
  std::filesystem::create_directories(data);
  const std::string record = data + "/userinfo_20231234.dat";
  std::filesystem::copy_file(std::string(QUILLO_TEST_DATA) + "/records/vocab_items.dat", record);
  const std::string before = slurp(record);
  // No school server is needed on this path; the settings point nowhere.
  std::ofstream(dir.path() + "/settings.json") << R"({ "school_server_host": "http://127.0.0.1:9" })";
  const std::string out = dir.path() + "/app.out";
  const int code = run_app({std::string(QUILLO_BINARY_DIR) + "/quillo", "--headless", "--quiet", "--screen", GetParam(),
                            "--data", data, "--settings", dir.path() + "/settings.json", "--seed", "7", "--out",
                            dir.path() + "/shots", "--script",
                            std::string(QUILLO_TEST_DATA) + "/../e2e/scripts/practice.txt"},
                           out);
  ASSERT_EQ(code, 0) << slurp(out);

  std::vector<nlohmann::json> lines;
  std::istringstream in(slurp(data + "/practice.jsonl"));
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& j : lines) {
    EXPECT_EQ(j["user"], "20231234");
    EXPECT_EQ(j["category"], 0);
    EXPECT_EQ(j["item"], 1);
    EXPECT_EQ(j["word"], "pencil");
  }
  EXPECT_EQ(lines[0]["accepted"], true);
  EXPECT_GE(lines[0]["stars"].get<int>(), 1);
  EXPECT_EQ(lines[0]["heard"], "pencil");
  EXPECT_EQ(lines[1]["accepted"], false);
  EXPECT_EQ(lines[1]["stars"], 0);
  EXPECT_NE(lines[1]["heard"], "pencil");
  EXPECT_EQ(lines[2]["accepted"], false);
  EXPECT_EQ(lines[2]["heard"], "");

  // The record is written by the board's exit as before, in the same format, holding the same
  // values (practice keeps nothing in it).
  const std::string after = slurp(record);
  auto was = read_record(std::vector<uint8_t>(before.begin(), before.end()));
  auto now = read_record(std::vector<uint8_t>(after.begin(), after.end()));
  ASSERT_TRUE(was.ok() && now.ok());
  EXPECT_EQ(now.value().PlayerCards_Array, was.value().PlayerCards_Array);
  EXPECT_EQ(now.value().mv_feitas, was.value().mv_feitas + (was.value().mv_tempoA == 0 ? 1 : 0));
  const auto rewritten = write_record(now.value());
  EXPECT_EQ(std::string(rewritten.begin(), rewritten.end()), after) << "the record round-trips byte for byte";
}

INSTANTIATE_TEST_SUITE_P(Shapes, SpeakingPractice,
                         ::testing::Values("1080x1920", "1536x2048", "2048x1536", "2224x1668", "1024x768", "1200x1920",
                                           "720x1280", "1080x2400"),
                         [](const auto& i) { return "s" + std::string(i.param); });

}  // namespace
}  // namespace quillo
