// The camera's live picture: what the main thread spends on each new 1280 × 720 camera frame in
// the first AR activity's camera view, from taking the frame to the drawn screen (the preview's
// copy into its live picture, the hand-over to the tracker, the world on the picture, the
// renderer's upload and paint). The offscreen shell on the phone's screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/render/offscreen.h"
#include "startup/screen_fixture.h"
#include "support/ar_synthetic.h"

namespace quillo {
namespace {

// A camera that has a new picture every frame, cycling through pictures made beforehand, so the
// measure holds no decoding and no waiting for a capture.
class SyntheticFeed : public CameraFeed {
 public:
  explicit SyntheticFeed(const std::vector<std::shared_ptr<const Picture>>& pictures) : pictures_(pictures) {}
  bool start() override { return running_ = true; }
  void stop() override { running_ = false; }
  bool running() const override { return running_; }
  const std::string& error() const override { return error_; }
  void update(double) override {
    frame_ = pictures_[static_cast<size_t>(version_++) % pictures_.size()];
  }
  std::shared_ptr<const Picture> frame() const override { return frame_; }
  uint64_t frame_version() const override { return version_; }

 private:
  const std::vector<std::shared_ptr<const Picture>>& pictures_;
  std::shared_ptr<const Picture> frame_;
  uint64_t version_ = 0;
  bool running_ = false;
  std::string error_;
};

class SyntheticCamera : public Camera {
 public:
  SyntheticCamera() {
    const Picture target = make_target_picture(kTargetWidth, kTargetHeight, kTargetSeed);
    const auto k = CameraIntrinsics::typical(1280, 720);
    for (int i = 0; i < 4; ++i)
      pictures.push_back(std::make_shared<Picture>(
          testing::render_view(target, 1.0, k, testing::pose_at(20 + 3 * i, -5 + 3 * i, 5 * i, 0, 0, 1.6), 1280, 720, 10 + i)));
  }
  std::vector<CameraInfo> devices() override { return {{"synthetic", true}}; }
  std::unique_ptr<CameraFeed> open(const CameraInfo&, int, int) override { return std::make_unique<SyntheticFeed>(pictures); }
  std::vector<std::shared_ptr<const Picture>> pictures;
};

// The mean main-thread frame, in milliseconds.
double measure_camera_frames(benchmark::State& state) {
  const int kW = static_cast<int>(state.range(0)), kH = static_cast<int>(state.range(1));
  testing::ScreenFixture fx({static_cast<float>(kW), static_cast<float>(kH)}, {"AR"});
  SyntheticCamera camera;
  Files built(fx.data.path(), std::string(QUILLO_BINARY_DIR) + "/assets");  // holds the printed picture
  fx.services.camera = &camera;
  fx.services.files = &built;
  fx.engine = std::make_unique<Engine>(fx.services, fx.registry, fx.engine->table(), Vec2{static_cast<float>(kW), static_cast<float>(kH)}, app_engine_config());
  OffscreenShell shell(kW, kH, std::string(QUILLO_BINARY_DIR) + "/assets");
  shell.attach(*fx.engine);
  fx.open("AR");
  shell.frame(*fx.engine, 1.f / 60);
  fx.run("tap @RA.clickClose");
  // The picture is found and the content stands on it before the measure starts.
  for (int k = 0; k < 120; ++k) shell.frame(*fx.engine, 1.f / 60);
  fx.run("wait tracking");
  for (int k = 0; k < 10; ++k) shell.frame(*fx.engine, 1.f / 60);

  const long long uploads = shell.renderer().stats().live_uploads;
  double total = 0, worst = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    shell.frame(*fx.engine, 1.f / 60);
    benchmark::DoNotOptimize(shell.surface());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    total += ms;
    worst = std::max(worst, ms);
  }
  const double n = static_cast<double>(state.iterations());
  const double mean = total / n;
  state.counters["ms_per_frame"] = mean;
  state.counters["worst_ms"] = worst;
  state.counters["uploads_per_frame"] = static_cast<double>(shell.renderer().stats().live_uploads - uploads) / n;
  state.counters["content_shown"] = fx.view("World").active_in_hierarchy() ? 1 : 0;
  return mean;
}

void Goal_CameraFrameToScreen(benchmark::State& state) {
  const double mean = measure_camera_frames(state);
  state.counters["goal"] = 5.0;
  state.counters["vs_goal"] = mean / 5.0;
}
BENCHMARK(Goal_CameraFrameToScreen)->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same on a phone's screen with the software renderer: the picture is scaled to 2 Mpx and
// every one of them is written by the main thread. A phone's GPU renderer stretches the frame's
// texture instead, so this is the desktop's worst case, watched but not the goal.
void CameraFrameToPhoneScreen(benchmark::State& state) { measure_camera_frames(state); }
BENCHMARK(CameraFrameToPhoneScreen)->Args({1080, 1920})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace quillo
