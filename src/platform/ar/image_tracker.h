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

#include "platform/picture/picture.h"

namespace quillo {

// A pinhole camera: focal lengths and centre in pixels, top-left origin, y down.
struct CameraIntrinsics {
  double fx = 0, fy = 0, cx = 0, cy = 0;
  // A phone-like camera with about 60 degrees across the wider side.
  static CameraIntrinsics typical(int width, int height);
};

struct TargetPose {
  bool found = false;
  uint64_t frame_id = 0;
  int inliers = 0;
  // The target's corners on the picture (top left, top right, bottom right, bottom left), in
  // pixels with the origin at the top left.
  std::array<std::array<double, 2>, 4> corners{};
  // The target's frame seen from the camera (x right, y down, z forward; target x right, y down
  // on its face, origin at its centre), in the units of the target's width.
  std::array<double, 3> rotation{};     // Rodrigues vector
  std::array<double, 3> translation{};
};

class ImageTracker {
 public:
  // `width_units`: how wide the printed target is in world units.
  ImageTracker(const Picture& target, double width_units);
  ~ImageTracker();
  ImageTracker(const ImageTracker&) = delete;
  ImageTracker& operator=(const ImageTracker&) = delete;

  bool ready() const;  // the target has enough features to be found
  double width_units() const { return width_units_; }
  double height_units() const { return height_units_; }

  // Looks for the target in one picture, on the calling thread.
  TargetPose track(const Picture& frame, const CameraIntrinsics& k, uint64_t frame_id = 0) const;

  // Hands the worker the newest picture; an older one it has not started is dropped.
  void submit(std::shared_ptr<const Picture> frame, uint64_t frame_id, const CameraIntrinsics& k);
  // The newest result, once per result.
  std::optional<TargetPose> poll();
  // Waits until the worker has dealt with the picture of this id (or a later one).
  bool wait_processed(uint64_t frame_id, double seconds);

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

}  // namespace quillo
