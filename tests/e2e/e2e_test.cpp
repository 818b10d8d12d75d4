// End to end: the headless app, driven by scripts, against the reference school server on loopback.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/register_all.h"
#include "app/scene_table.h"
#include "checkpoints/checkpoint.h"
#include "platform/http/http_client.h"
#include "state/DataModel.h"
#include "state/record/PlayerData.h"
#include "state/record/nrbf.h"
#include "support/fixture.h"

extern char** environ;

namespace quillo {
namespace {

const std::string kBin = QUILLO_BINARY_DIR;
const std::string kScripts = std::string(QUILLO_TEST_DATA) + "/../e2e/scripts";

std::string read_file(const std::string& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Starts a program with stdout and stderr sent to files; returns its pid.
pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int wait_exit(pid_t pid, int seconds) {
  for (int k = 0; k < seconds * 20; ++k) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string out = dir.path() + "/server.out";
    server = spawn({kBin + "/tools/school_server/quillo-school-server", "--port", "0", "--db", dir.path() + "/school.db",
                    "--seed"},
                   out, dir.path() + "/server.log");
    ASSERT_GT(server, 0);
    for (int k = 0; k < 100 && port.empty(); ++k) {
      const std::string s = read_file(out);
      const size_t at = s.find("listening on 127.0.0.1:");
      if (at != std::string::npos && s.find('\n', at) != std::string::npos)
        port = s.substr(at + 23, s.find('\n', at) - at - 23);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(port.empty()) << read_file(dir.path() + "/server.log");
    host = "http://127.0.0.1:" + port;
    std::ofstream(dir.path() + "/settings.json")
        << R"({ "school_server_host": ")" << host << R"(", "directory_host": ")" << host
        << R"(", "platform_address": ")" << host << R"(" })";
    std::filesystem::create_directories(data());
  }
  void TearDown() override {
    if (server > 0) {
      kill(server, SIGTERM);
      wait_exit(server, 5);
    }
  }
  std::string data() const { return dir.path() + "/data"; }

  // Runs one script; the failure message of the driver comes back on error.
  void run_script(const std::string& name, const std::string& screen = "1080x1920",
                  const std::string& settings_name = "settings.json", const std::vector<std::string>& extra = {}) {
    const std::string out = dir.path() + "/" + name + ".out", err = dir.path() + "/" + name + ".err";
    std::vector<std::string> args = {kBin + "/quillo", "--headless", "--quiet", "--screen", screen, "--data", data(),
                                     "--settings", dir.path() + "/" + settings_name, "--seed", "7", "--out",
                                     dir.path() + "/shots", "--script", kScripts + "/" + name};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t app = spawn(args, out, err);
    ASSERT_GT(app, 0);
    const int code = wait_exit(app, 120);
    EXPECT_EQ(code, 0) << read_file(err) << read_file(out);
  }
  void copy_record(const std::string& fixture, const std::string& as) {
    std::filesystem::copy_file(std::string(QUILLO_TEST_DATA) + "/records/" + fixture, data() + "/" + as,
                               std::filesystem::copy_options::overwrite_existing);
  }

  testing::TempDir dir;
  pid_t server = -1;
  std::string port, host;
};

TEST_F(EndToEnd, StartUpTourReachesTheUserPicker) { run_script("startup.txt"); }

class Layouts : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(Layouts, DeviceTourThroughEveryArea) {
  copy_record("vocab_items.dat", "userinfo_20231234.dat");
  run_script("device_tour.txt", GetParam());
}

TEST_P(Layouts, EmailSignInReportLoadAndUpload) { run_script("email_signin.txt", GetParam()); }

TEST_P(Layouts, EnrolmentSignInThroughTheDirectory) { run_script("enrolment_directory.txt", GetParam()); }

TEST_P(Layouts, EnrolmentSignInThroughTheLocationOptions) { run_script("enrolment_options.txt", GetParam()); }

TEST_P(Layouts, TourOfEveryScreen) { run_script("tour.txt", GetParam()); }

INSTANTIATE_TEST_SUITE_P(Screens, Layouts, ::testing::Values("1080x1920", "1536x2048"),
                         [](const auto& i) { return std::string(i.param[0] == '1' && i.param[1] == '0' ? "phone" : "tablet"); });

TEST_F(EndToEnd, CheckpointLinksComeFromTheSchoolWithTheStudentFilledIn) {
  // In process, with the real HTTP client, so the links the screen keeps can be read.
  auto http = make_curl_http_client();
  testing::EngineFixture f(scene_table(testing::source_assets()), {1080, 1920}, testing::source_assets(), http.get());
  register_all(f.registry);
  f.settings.set(setting::school_server_host, host);
  f.settings.set(setting::platform_address, host);
  DataModel::reset();
  DataModel::instance().matricula = "NULL";
  DataModel::instance().email = "ana.souza@quillo.test";
  ASSERT_TRUE(f.engine->open_now("checkpoints")) << f.engine->last_error();
  auto* screen = f.scene().find_component_of<checkpoint>();
  ASSERT_NE(screen, nullptr);
  for (int k = 0; k < 3000 && !f.log.contains("<quillo> Peguei os links"); ++k) {
    f.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(f.log.contains("<quillo> Peguei os links"));
  for (const Text* link : {&screen->link1_m, &screen->link2_m, &screen->link3_m, &screen->link4_m}) {
    ASSERT_TRUE(link->has_value());
    EXPECT_EQ((*link)->find("@VAR@"), std::string::npos) << **link;
    EXPECT_NE((*link)->find("NULL"), std::string::npos) << **link;
  }
  for (const Text* link : {&screen->link1_e, &screen->link2_e, &screen->link3_e, &screen->link4_e}) {
    ASSERT_TRUE(link->has_value());
    EXPECT_NE((*link)->find("ana.souza@quillo.test"), std::string::npos) << **link;
  }
  // The pages are the same for every student.
  f.run("tap Canvas/lista/btn1\nwait 2.1\ntap Canvas/lista/btn4");
  ASSERT_EQ(f.browser.urls.size(), 2u);
  EXPECT_EQ(f.browser.urls[0], host + "/activity/checkpoint-1-14/");
  EXPECT_EQ(f.browser.urls[1], host + "/activity/checkpoint-4-15/");
}

TEST_F(EndToEnd, SchoolServerDownLeavesEveryScreenUsable) {
  // A port nothing listens on: the stopped server's.
  kill(server, SIGTERM);
  wait_exit(server, 5);
  server = -1;
  std::ofstream(dir.path() + "/down.json") << R"({ "school_server_host": ")" << host << R"(", "directory_host": ")"
                                           << host << R"(" })";
  run_script("server_down.txt", "1080x1920", "down.json");
}

TEST_F(EndToEnd, UploadReachesTheSchoolAndLoadsBack) {
  // The device's counters go up, and a later report load brings them back.
  // A record of the fixture's progress for a student the school knows.
  auto j = nlohmann::json::parse(read_file(std::string(QUILLO_TEST_DATA) + "/records/null_ids_progress.json"));
  j["email"] = "carla@quillo.test";
  const auto bytes = write_record(player_data_from_json(j));
  std::ofstream(data() + "/userinfo_carla@quillo.test.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  run_script("upload.txt");
}

// The packaged assets with the small vocabulary fixture beside the real scene documents.
std::string vocabulary_assets(const std::string& root) {
  namespace fs = std::filesystem;
  const std::string src = std::string(QUILLO_TEST_DATA) + "/../../assets";
  const std::string fixture = std::string(QUILLO_TEST_DATA) + "/vocabulary";
  const fs::path a = fs::path(root) / "assets";
  fs::create_directories(a);
  for (const auto& e : fs::directory_iterator(src)) fs::create_directory_symlink(fs::absolute(e.path()), a / e.path().filename());
  for (const char* sub : {"fotos", "icones", "audio"})
    if (!fs::exists(a / sub)) fs::copy(fixture + "/" + sub, a / sub, fs::copy_options::recursive);
  if (!fs::exists(a / "MyData.json")) fs::copy_file(fixture + "/MyData.json", a / "MyData.json");
  return a.string();
}

TEST_P(Layouts, AnOwnCardIsAddedThroughThePickerAndMicrophoneAndFoundAfterARestart) {
  auto j = nlohmann::json::parse(read_file(std::string(QUILLO_TEST_DATA) + "/records/null_ids_progress.json"));
  j["email"] = "carla@quillo.test";
  j["PlayerCards_Array"] = "";
  const auto bytes = write_record(player_data_from_json(j));
  std::ofstream(data() + "/userinfo_carla@quillo.test.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const std::string assets = vocabulary_assets(dir.path());
  run_script("vocabulary_add_item.txt", GetParam(), "settings.json", {"--assets", assets});
  // The record keeps the item in the .NET serializer's format, read back by the app after a restart.
  std::ifstream in(data() + "/userinfo_carla@quillo.test.dat", std::ios::binary);
  const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto result = read_record(saved);
  ASSERT_TRUE(result.ok()) << result.error();
  const auto& record = result.value();
  EXPECT_NE(shown(record.PlayerCards_Array).find("\"texto\": \"Robot\""), std::string::npos);
  run_script("vocabulary_find_again.txt", GetParam(), "settings.json", {"--assets", assets});
}

}  // namespace
}  // namespace quillo
