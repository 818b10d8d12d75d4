#include "activities/phoneCamera.h"

#include <algorithm>

namespace quillo {

namespace {
// Feeds report a small placeholder size until their first real picture arrives.
constexpr int kSmallestRealSide = 32;
}  // namespace

void AspectRatioFitter::Update(float) {
  View* v = view();
  View* p = v ? v->parent() : nullptr;
  if (!p || !(aspectRatio > 0)) return;
  const Vec2 box = p->box_size();
  if (box.x <= 0 || box.y <= 0) return;
  v->stretch.reset();
  if (box.x / box.y > aspectRatio) v->size = {box.x, box.x / aspectRatio};
  else v->size = {box.y * aspectRatio, box.y};
}

void phoneCamera::Start() {
  if (background && background->image) defaultBackground = background->image->pixels;
  const std::vector<CameraInfo> devices = services().camera->devices();
  if (devices.empty()) {
    log("Nenhuma câmera detectada.");
    camAvailable = false;
    set_active(noCamera, true);
    return;
  }
  for (const auto& d : devices)
    if (d.front_facing) backCam = services().camera->open(d, screen_width(), screen_height());
  if (!backCam) {
    log("Não foi possível encontrar a câmera.");
    set_active(noCamera, true);
    return;
  }
  if (!backCam->start()) {
    log("<quillo>camera: " + backCam->error());
    set_active(noCamera, true);
    return;
  }
  set_active(noCamera, false);
  camAvailable = true;
}

void phoneCamera::Update(float dt) {
  if (!camAvailable || !backCam) return;
  backCam->update(dt);
  if (background && backCam->frame() && backCam->frame_version() != shown_version_) {
    shown_version_ = backCam->frame_version();
    if (!background->image) background->image = ImageFacet{};
    background->image->pixels = backCam->frame();
    background->image->color = Color::hex(0xFFFFFF);  // the picture as it is, not tinted
  }
  // No aspect from a feed that has not delivered a real picture yet.
  const int w = backCam->width(), h = backCam->height();
  if (w < kSmallestRealSide || h < kSmallestRealSide) return;
  if (fit) fit->aspectRatio = static_cast<float>(w) / static_cast<float>(h);
  if (background) {
    background->scale = backCam->mirrored_vertically() ? Vec3{1, -1, 1} : Vec3{1, 1, 1};
    background->rotation = -static_cast<float>(backCam->rotation_angle());
  }
}

void phoneCamera::OnDestroy() {
  if (backCam) backCam->stop();
}

}  // namespace quillo
