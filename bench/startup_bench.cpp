// Start to first frame: the headless app started afresh until it has drawn its first frame and
// ended, against a bare SDL program that draws one frame the same way. What the app adds is
// mostly the dynamic loader's work (shared objects and relocations), so the programs run as
// new processes, in turns, and the medians are compared.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fixture.h"

extern char** environ;

namespace quillo {
namespace {

// Wall-clock milliseconds from spawn to exit, or a negative value when the program failed.
double run_ms(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Goal_StartToFirstFrame(benchmark::State& state) {
  testing::TempDir dir;
  const std::string data = dir.path() + "/data", script = dir.path() + "/empty.txt";
  std::filesystem::create_directories(data);
  std::ofstream(script) << "";
  std::ofstream(dir.path() + "/settings.json") << "{}";
  const std::vector<std::string> app = {std::string(QUILLO_BINARY_DIR) + "/quillo", "--headless", "--quiet",
                                        "--data", data, "--settings", dir.path() + "/settings.json",
                                        "--out", dir.path() + "/shots", "--script", script};
  const std::vector<std::string> bare = {std::string(QUILLO_BINARY_DIR) + "/bench/quillo_bare_sdl"};
  constexpr int kRuns = 21;
  std::vector<double> app_ms, bare_ms;
  for (auto _ : state) {
    // A run of each first, so neither pays for a cold page cache.
    if (run_ms(bare) < 0 || run_ms(app) < 0) return state.SkipWithError("a program failed to start");
    for (int k = 0; k < kRuns; ++k) {
      const double b = run_ms(bare), a = run_ms(app);
      if (a < 0 || b < 0) return state.SkipWithError("a program failed");
      bare_ms.push_back(b);
      app_ms.push_back(a);
    }
  }
  const double ratio = median(app_ms) / median(bare_ms);
  state.counters["app_ms"] = median(app_ms);
  state.counters["bare_ms"] = median(bare_ms);
  state.counters["ratio"] = ratio;
  state.counters["goal"] = 2.0;
  state.counters["vs_goal"] = ratio / 2.0;
}
BENCHMARK(Goal_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quillo
