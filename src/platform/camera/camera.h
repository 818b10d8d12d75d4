#pragma once
// Cameras: the list the device offers and a live feed from one of them. Frames are taken on the
// main thread once per frame (update), whatever thread captured them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/picture/picture.h"

namespace quillo {

struct CameraInfo {
  std::string name;    // "/dev/video0", a file, a folder
  bool front_facing = false;
};

class CameraFeed {
 public:
  virtual ~CameraFeed() = default;
  virtual bool start() = 0;  // false (with error()) when the camera cannot be opened
  virtual void stop() = 0;
  virtual bool running() const = 0;
  virtual const std::string& error() const = 0;

  // Size of the pictures the feed delivers; 0 until the first one arrived.
  virtual int width() const {
    const auto f = frame();
    return f ? f->width : 0;
  }
  virtual int height() const {
    const auto f = frame();
    return f ? f->height : 0;
  }
  // How the picture must be turned to show upright: mirrored top to bottom, and the clockwise
  // angle in degrees the feed reports. Ours deliver pictures upright.
  virtual bool mirrored_vertically() const { return false; }
  virtual int rotation_angle() const { return 0; }

  // Once per frame on the main thread: takes the newest captured picture.
  virtual void update(double dt) = 0;
  virtual std::shared_ptr<const Picture> frame() const = 0;
  // Changes whenever frame() does.
  virtual uint64_t frame_version() const = 0;
};

class Camera {
 public:
  virtual ~Camera() = default;
  virtual std::vector<CameraInfo> devices() = 0;
  // A feed that asks for pictures of about the given size; not started.
  virtual std::unique_ptr<CameraFeed> open(const CameraInfo& device, int width, int height) = 0;
};

// The desktop's cameras through V4L2; the first one stands for the phone's front camera.
std::unique_ptr<Camera> make_v4l2_camera();
// A camera that plays a video file (by the frame time, looping) or a folder of still pictures
// (in name order, one a frame, looping); front facing. A missing path gives an empty list.
// `deterministic`: the main thread waits for each picture (headless runs).
std::unique_ptr<Camera> make_file_camera(const std::string& path, bool deterministic);
// No camera at all.
std::unique_ptr<Camera> make_no_camera();

}  // namespace quillo
