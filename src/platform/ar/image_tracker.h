#pragma once
// Finds a known flat picture (the printed image target) in camera pictures and tells where it
// lies: its outline on the picture and its pose in front of the camera. Matching runs on a
// worker thread that always takes the newest picture; results are taken on the main thread.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ar/target_tracker.h"

namespace quillo {

class ImageTracker : public TargetTracker {
 public:
  // `width_units`: how wide the printed target is in world units.
  ImageTracker(const Picture& target, double width_units);
  ~ImageTracker() override;
  ImageTracker(const ImageTracker&) = delete;
  ImageTracker& operator=(const ImageTracker&) = delete;

  bool ready() const override;
  double width_units() const override { return width_units_; }
  double height_units() const override { return height_units_; }

  // Looks for the target in one picture, on the calling thread.
  TargetPose track(const Picture& frame, const CameraIntrinsics& k, uint64_t frame_id = 0) const;

  void submit(std::shared_ptr<const Picture> frame, uint64_t frame_id, const CameraIntrinsics& k) override;
  std::optional<TargetPose> poll() override;
  bool wait_processed(uint64_t frame_id, double seconds) override;

 private:
  struct Model;
  void work();

  std::unique_ptr<Model> model_;
  double width_units_, height_units_;

  std::mutex m_;
  std::condition_variable cv_;
  std::thread worker_;
  bool stop_ = false;
  std::shared_ptr<const Picture> pending_;
  uint64_t pending_id_ = 0;
  CameraIntrinsics pending_k_;
  std::optional<TargetPose> result_;
  uint64_t processed_id_ = 0;
  bool any_processed_ = false;
};

// Makes ImageTrackers, on the calling thread.
class ImageTracking : public Tracking {
 public:
  std::unique_ptr<TargetTracker> make(const Picture& target, double width_units) override;
};

}  // namespace quillo
