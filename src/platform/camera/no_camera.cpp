// Apart from the V4L2 camera, so what holds no camera never links libv4l2.
#include "platform/camera/camera.h"

namespace quillo {

namespace {

class NoCamera : public Camera {
 public:
  std::vector<CameraInfo> devices() override { return {}; }
  std::unique_ptr<CameraFeed> open(const CameraInfo&, int, int) override { return nullptr; }
};

}  // namespace

std::unique_ptr<Camera> make_no_camera() { return std::make_unique<NoCamera>(); }

}  // namespace quillo
