// The lesson's video as it plays: a 1280 × 720 frame handed over every frame into the real
// lesson screen's video view (round corners), drawn on the phone with the software renderer.
// Only the drawing is timed; the hand-over is the video thread's work.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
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

}  // namespace
}  // namespace quillo
