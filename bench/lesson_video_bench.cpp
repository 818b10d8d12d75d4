// The lesson's video as it plays: a 1280 × 720 frame handed over every frame into the real
// lesson screen's video view (round corners), drawn on the phone with the software renderer.
// Only the drawing is timed; the hand-over is the video thread's work. Also the whole lesson
// drawn frame by frame in the headless app, with its frame report.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/picture/live_picture.h"
#include "platform/render/offscreen.h"
#include "startup/screen_fixture.h"

namespace quillo {
namespace {

struct LessonVideo {
  explicit LessonVideo(float radius) : fx({1080, 1920}, {"windowtotheworld"}), shell(1080, 1920, testing::source_assets()) {
    fx.open("windowtotheworld");
    fx.engine->layout();
    View& tela = fx.view("Canvas/videoObj/tela");
    tela.image->radius = radius;
    live = std::make_shared<LivePicture>(1280, 720);
    tela.image->live = live;
    for (size_t f = 0; f < frames.size(); ++f) {
      frames[f].resize(live->byte_size());
      for (size_t i = 0; i < frames[f].size(); ++i) frames[f][i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i / 4 + f * 50) % 251);
    }
    next_frame();
    shell.renderer().render(fx.scene());
  }
  void next_frame() {
    std::vector<uint8_t> buf = live->recycle();
    std::memcpy(buf.data(), frames[++n % frames.size()].data(), buf.size());
    live->post(std::move(buf));
  }
  // Mean drawing time of a frame over `count` frames, in milliseconds.
  double run(int count) {
    double total_ms = 0;
    for (int k = 0; k < count; ++k) {
      next_frame();
      const auto t0 = std::chrono::steady_clock::now();
      shell.renderer().render(fx.scene());
      benchmark::DoNotOptimize(shell.surface());
      total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    return total_ms / count;
  }
  testing::ScreenFixture fx;
  OffscreenShell shell;
  std::shared_ptr<LivePicture> live;
  std::vector<std::vector<uint8_t>> frames{4};
  size_t n = 0;
};

void Goal_LessonVideoFrame(benchmark::State& state) {
  LessonVideo v(24);
  double total = 0;
  for (auto _ : state) total += v.run(120);
  const double per_frame = total / static_cast<double>(state.iterations());
  state.counters["ms_per_frame"] = per_frame;
  state.counters["goal"] = 3.0;
  state.counters["vs_goal"] = per_frame / 3.0;
  state.counters["drawn_fraction"] = v.shell.renderer().stats().last_drawn_fraction;
}
BENCHMARK(Goal_LessonVideoFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same view with square corners: what the round ones may cost on top.
void BM_LessonVideoFrameSquare(benchmark::State& state) {
  LessonVideo v(0);
  double total = 0;
  for (auto _ : state) total += v.run(120);
  state.counters["ms_per_frame"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LessonVideoFrameSquare)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole lesson script in the headless app, every frame drawn on the phone: the frame
// report's figures (drawing times, frames over 16.7 ms, resident memory) as counters.
void BM_LessonEveryFrame(benchmark::State& state) {
  testing::TempDir dir;
  nlohmann::json r;
  for (auto _ : state) {
    const std::string data = dir.path() + "/data", report = dir.path() + "/report.json";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    std::filesystem::copy_file(std::string(QUILLO_TEST_DATA) + "/records/vocab_items.dat", data + "/userinfo_20231234.dat");
    std::ofstream(dir.path() + "/settings.json") << "{}";
    const std::string cmd = std::string(QUILLO_BINARY_DIR) + "/quillo --headless --quiet --screen 1080x1920 --seed 7 --data " + data +
                            " --settings " + dir.path() + "/settings.json --out " + dir.path() + "/shots --script " +
                            QUILLO_TEST_DATA + "/../e2e/scripts/lesson.txt --frame-report " + report + " > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("the lesson script failed");
    std::ifstream in(report);
    r = nlohmann::json::parse(in, nullptr, false);
  }
  if (!r.is_object()) return state.SkipWithError("no frame report");
  for (const char* k : {"frames", "p50_ms", "p95_ms", "max_ms", "over_16_7", "over_16_7_outside_loads", "cpu_p95_ms",
                        "cpu_over_16_7_outside_loads", "rss_peak_mib", "rss_end_mib"})
    state.counters[k] = r[k].get<double>();
}
BENCHMARK(BM_LessonEveryFrame)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace quillo
