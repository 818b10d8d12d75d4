// Video: what a playing 1280 × 720 clip costs the main thread, and how well its sound keeps to
// its picture over a minute.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/video/ffmpeg_video.h"

namespace quillo {
namespace {

const std::string kClips = std::string(QUILLO_BINARY_DIR) + "/test-clips";

std::unique_ptr<Video> video(bool deterministic) {
  FfmpegVideoOptions o;
  o.folders = {kClips};
  o.deterministic = deterministic;
  o.audio_device = false;
  return make_ffmpeg_video(o);
}

// Plays the clip in real time at 30 frames a second, timing only the main thread's update.
void Goal_VideoMainThreadFrame(benchmark::State& state) {
  auto v = video(false);
  double worst = 0, total = 0;
  long frames = 0;
  for (auto _ : state) {
    auto p = v->make_player();
    auto out = v->make_audio_output();
    p->set_audio_output(out.get());
    p->prepare("hd10");
    for (int k = 0; k < 300 && !p->prepared(); ++k) {
      p->update(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    out->play();
    p->play();
    auto next = std::chrono::steady_clock::now();
    for (int k = 0; k < 90; ++k) {
      next += std::chrono::microseconds(33333);
      std::this_thread::sleep_until(next);
      const auto t0 = std::chrono::steady_clock::now();
      p->update(1.0 / 30);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      worst = std::max(worst, ms);
      total += ms;
      ++frames;
    }
    benchmark::DoNotOptimize(p->frame());
  }
  const double mean = frames ? total / static_cast<double>(frames) : 0;
  state.counters["ms_per_frame"] = mean;
  state.counters["worst_ms"] = worst;
  state.counters["goal"] = 2.0;
  state.counters["vs_goal"] = mean / 2.0;
}
BENCHMARK(Goal_VideoMainThreadFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A minute of the looped clip (six loops), frame time injected: the largest gap between where
// the sound stands and where the picture stands.
void Goal_AudioVideoDrift(benchmark::State& state) {
  auto v = video(true);
  double worst = 0;
  for (auto _ : state) {
    auto p = v->make_player();
    auto out = v->make_audio_output();
    p->set_audio_output(out.get());
    p->set_looping(true);
    p->prepare("hd10");
    p->update(0);
    out->play();
    p->play();
    for (int k = 0; k < 60 * 30; ++k) {
      p->update(1.0 / 30);
      worst = std::max(worst, std::fabs(p->audio_drift()));
    }
  }
  state.counters["drift_ms"] = worst * 1000;
  state.counters["goal"] = 40;
  state.counters["vs_goal"] = worst * 1000 / 40;
}
BENCHMARK(Goal_AudioVideoDrift)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillo
