// Every frame of the lesson and of the tour drawn as a device would (--frame-report), held to
// the budget of a 60 Hz screen outside the frames that open a scene.
//
// A clock on a shared machine is noisy, so the test judges what is the app's own doing: each
// drawing's CPU time on the main thread (time the machine gives to other programs does not
// count), and a frame fails only when it is over the budget in each of up to three runs. The
// runs draw the same frames (fixed frame step, same script): a slow drawing is slow every
// time, a busy machine's hiccup is not at the same frame twice. Not under the sanitizers or
// the cross build's emulator, which slow every frame several times over; the figures
// themselves are the benchmark's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "school_server/school_server.h"
#include "support/fixture.h"
#include "support/sanitized.h"

namespace quillo {
namespace {

const std::string kScripts = std::string(QUILLO_TEST_DATA) + "/../e2e/scripts";
constexpr double kBudgetMs = 1000.0 / 60.0;
// A cross build starts the program through its emulator (a native build's runner is empty).
constexpr bool kEmulated = sizeof(QUILLO_PROGRAM_RUNNER) > 1;

class FrameReportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "frame times mean nothing under the sanitizers";
    if (kEmulated) GTEST_SKIP() << "frame times mean nothing under an emulator";
    school::ServerOptions o;
    o.db_path = dir.path() + "/school.db";
    o.seed = true;
    o.log = [](const std::string&) {};
    server = std::make_unique<school::SchoolServer>(o);
    ASSERT_TRUE(server->start()) << server->error();
    const std::string host = server->base_url();
    std::ofstream(dir.path() + "/settings.json") << R"({ "school_server_host": ")" << host << R"(", "directory_host": ")"
                                                 << host << R"(", "platform_address": ")" << host << R"(" })";
  }

  // One run of a script on a fresh data folder; the report it wrote.
  nlohmann::json run(const std::string& script, int k) {
    const std::string data = dir.path() + "/data" + std::to_string(k), report = dir.path() + "/report" + std::to_string(k) + ".json";
    std::filesystem::create_directories(data);
    std::filesystem::copy_file(std::string(QUILLO_TEST_DATA) + "/records/vocab_items.dat", data + "/userinfo_20231234.dat");
    const std::string log = dir.path() + "/run.log";
    const std::string cmd = std::string(QUILLO_BINARY_DIR) + "/quillo --headless --quiet --screen 1080x1920 --seed 7 --data " + data +
                            " --settings " + dir.path() + "/settings.json --out " + dir.path() + "/shots --script " + kScripts + "/" +
                            script + " --frame-report " + report + " > " + log + " 2>&1 < /dev/null";
    const int code = std::system(cmd.c_str());
    std::ifstream in(report);
    std::stringstream all;
    all << std::ifstream(log).rdbuf();
    EXPECT_EQ(code, 0) << all.str();
    if (!in) return {};
    return nlohmann::json::parse(in, nullptr, false);
  }

  // Runs the script until no frame outside the loads is over budget in every run so far.
  void check(const std::string& script) {
    std::vector<double> least;  // each frame's smallest CPU time over the runs
    std::vector<size_t> over;
    // A wait on a worker (a picture decoded, a clip opened) may take a frame more on a busy
    // machine: such a run is not compared frame by frame, and another is made in its place.
    int compared = 0;
    for (int k = 0; k < 6 && compared < 3; ++k) {
      const nlohmann::json r = run(script, k);
      ASSERT_TRUE(r.is_object()) << "no report";
      for (const char* key : {"frames", "p50_ms", "p95_ms", "max_ms", "over_16_7", "over_16_7_outside_loads"})
        ASSERT_TRUE(r.contains(key)) << key;
      const auto frames = r["frames"].get<size_t>();
      ASSERT_GT(frames, 100u);
      EXPECT_GE(r["loads"].get<size_t>(), 1u) << "the script opens scenes";
      EXPECT_LE(r["p50_ms"].get<double>(), r["p95_ms"].get<double>());
      EXPECT_LE(r["p95_ms"].get<double>(), r["max_ms"].get<double>());
      EXPECT_LE(r["over_16_7_outside_loads"].get<size_t>(), r["over_16_7"].get<size_t>());
      const auto cpu = r["frame_cpu_ms"].get<std::vector<double>>();
      ASSERT_EQ(cpu.size(), frames);
      if (least.empty()) least = cpu;
      if (least.size() != frames) continue;
      ++compared;
      for (size_t f = 0; f < frames; ++f) least[f] = std::min(least[f], cpu[f]);
      for (size_t f : r["load_frames"].get<std::vector<size_t>>()) least[f] = 0;
      over.clear();
      for (size_t f = 0; f < frames; ++f)
        if (least[f] > kBudgetMs) over.push_back(f);
      if (over.empty()) return;
    }
    ASSERT_FALSE(least.empty());
    std::string which;
    for (size_t f : over) which += " " + std::to_string(f) + " (" + std::to_string(least[f]) + " ms)";
    ADD_FAILURE() << script << ": frames over " << kBudgetMs << " ms outside scene loads in every run:" << which;
  }

  testing::TempDir dir;
  std::unique_ptr<school::SchoolServer> server;
};

TEST_F(FrameReportRun, TheLessonDrawsEveryFrameInTime) { check("lesson.txt"); }

TEST_F(FrameReportRun, TheTourDrawsEveryFrameInTime) { check("tour.txt"); }

}  // namespace
}  // namespace quillo
