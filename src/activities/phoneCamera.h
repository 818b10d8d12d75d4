#pragma once
// The camera preview: the front camera's live picture in a view, kept at the feed's aspect and
// turned upright every frame.

#include <memory>

#include "platform/camera/camera.h"
#include "platform/scene/component.h"
#include "platform/scene/view.h"

namespace quillo {

// Keeps its view at a width ÷ height ratio, covering its parent (the picture is cropped, never
// stretched).
class AspectRatioFitter : public Component {
 public:
  float aspectRatio = 1;
  void Update(float dt) override;
};

class phoneCamera : public Component {
 public:
  View* background = nullptr;
  AspectRatioFitter* fit = nullptr;
  // Shown when the device has no usable camera (ours: the screen says so).
  View* noCamera = nullptr;
  bool camAvailable = false;

  std::unique_ptr<CameraFeed> backCam;
  std::shared_ptr<const Picture> defaultBackground;

  void Start() override;
  void Update(float dt) override;
  void OnDestroy() override;

 private:
  struct Size {
    int w = 0, h = 0;
  };
  // The preview box's size in screen pixels; none when the picture cannot be cut to it.
  Size shown_pixels() const;
  void show_cut(const Picture& frame, Size to);
  uint64_t shown_version_ = 0;
};

}  // namespace quillo
