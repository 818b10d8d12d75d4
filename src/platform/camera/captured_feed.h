#pragma once
// The part the feeds with a capture worker share: the picture shown, its version and the
// feed's error. The worker hands pictures over its own way; the main thread shows them here.

#include <memory>
#include <string>

#include "platform/camera/camera.h"

namespace quillo {

class CapturedFeed : public CameraFeed {
 public:
  const std::string& error() const override { return error_; }
  std::shared_ptr<const Picture> frame() const override { return frame_; }
  uint64_t frame_version() const override { return version_; }

 protected:
  // Main thread: the picture a worker handed over becomes the one shown.
  void show(std::shared_ptr<const Picture> picture) {
    frame_ = std::move(picture);
    ++version_;
  }
  bool fail(std::string why) {
    error_ = std::move(why);
    return false;
  }

 private:
  std::shared_ptr<const Picture> frame_;
  uint64_t version_ = 0;
  std::string error_;
};

}  // namespace quillo
