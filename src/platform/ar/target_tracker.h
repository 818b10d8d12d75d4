#pragma once
// What a screen needs from a tracker of the printed picture, and the service that makes one. The
// tracker itself (image_tracker.h) brings OpenCV with it, so the app makes it in a module loaded
// the first time an AR screen looks for its picture (modules/modules.h).

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/picture/picture.h"

namespace quillo {

// A pinhole camera: focal lengths and centre in pixels, top-left origin, y down.
struct CameraIntrinsics {
  double fx = 0, fy = 0, cx = 0, cy = 0;
  // A phone-like camera with about 60 degrees across the wider side.
  static CameraIntrinsics typical(int width, int height) {
    const double f = 0.5 * (width > height ? width : height) / std::tan(30.0 * M_PI / 180.0);
    return {f, f, width / 2.0, height / 2.0};
  }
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

class TargetTracker {
 public:
  virtual ~TargetTracker() = default;
  virtual bool ready() const = 0;  // the target has enough features to be found
  virtual double width_units() const = 0;
  virtual double height_units() const = 0;
  // Hands the worker the newest picture; an older one it has not started is dropped.
  virtual void submit(std::shared_ptr<const Picture> frame, uint64_t frame_id, const CameraIntrinsics& k) = 0;
  // The newest result, once per result.
  virtual std::optional<TargetPose> poll() = 0;
  // Waits until the worker has dealt with the picture of this id (or a later one).
  virtual bool wait_processed(uint64_t frame_id, double seconds) = 0;
};

// Makes trackers; the stand-in makes none, and the AR content then stays where it was put.
class Tracking {
 public:
  virtual ~Tracking() = default;
  // `width_units`: how wide the printed target is in world units. Null when none can be made.
  virtual std::unique_ptr<TargetTracker> make(const Picture& target, double width_units) = 0;
};

}  // namespace quillo
