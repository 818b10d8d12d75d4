// The image target: how fast pictures are searched, and how close the pose comes to the truth.
#include <benchmark/benchmark.h>

#include <chrono>

#include <opencv2/core.hpp>

#include "support/ar_synthetic.h"

namespace quillo::testing {
namespace {

// 640 × 480 camera pictures of the target from a sweep of poses, searched one after another on
// two cores (the phones' budget).
void Goal_TrackingFramesPerSecond(benchmark::State& state) {
  cv::setNumThreads(2);
  const Picture target = busy_picture(800, 600, 1234);
  ImageTracker tracker(target, 1.0);
  const auto k = CameraIntrinsics::typical(640, 480);
  std::vector<Picture> views;
  for (int i = 0; i < 12; ++i) views.push_back(render_view(target, 1.0, k, pose_at(i * 3, -i * 2, i * 10, 0.02 * i, 0, 1.6 + 0.1 * i), 640, 480));
  size_t n = 0, found = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const TargetPose p = tracker.track(views[n % views.size()], k);
    found += p.found;
    ++n;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double fps = static_cast<double>(n) / std::max(s, 1e-9);
  state.counters["frames_per_second"] = fps;
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(std::max<size_t>(n, 1));
  state.counters["goal"] = 20;
  state.counters["vs_goal"] = 20 / fps;
}
BENCHMARK(Goal_TrackingFramesPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A synthetic sequence of known poses: the largest position error, as a share of the target's width.
void Goal_PoseError(benchmark::State& state) {
  const Picture target = busy_picture(800, 600, 1234);
  ImageTracker tracker(target, 1.0);
  const auto k = CameraIntrinsics::typical(640, 480);
  double worst = 0;
  int missed = 0;
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i) {
      const KnownPose want = pose_at(-20 + 1.5 * i, 15 - i, 12 * i, 0.2 * std::sin(i * 0.4), 0.15 * std::cos(i * 0.3), 1.4 + 0.05 * i);
      const TargetPose got = tracker.track(render_view(target, 1.0, k, want, 640, 480, 100 + i), k);
      if (!got.found) {
        ++missed;
        continue;
      }
      const double e = std::hypot(got.translation[0] - want.translation[0], got.translation[1] - want.translation[1],
                                  got.translation[2] - want.translation[2]);
      worst = std::max(worst, e);
    }
  }
  state.counters["worst_error_share"] = worst;
  state.counters["missed"] = missed;
  state.counters["goal"] = 0.05;
  state.counters["vs_goal"] = worst / 0.05;
}
BENCHMARK(Goal_PoseError)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillo::testing
