#include "activities/phoneCamera.h"

#include <algorithm>
#include <cmath>

#include "platform/picture/live_picture.h"
#include "state/resample.h"

namespace quillo {

namespace {
// Feeds report a small placeholder size until their first real picture arrives.
constexpr int kSmallestRealSide = 32;
// Boxes bigger than this on the screen get the whole picture, stretched by the renderer.
constexpr int kMaxCutSide = 4096;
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
  // A feed that ended (a recording that cannot be played) is no camera from now on.
  if (!backCam->running()) {
    log("<quillo>camera: " + backCam->error());
    camAvailable = false;
    set_active(noCamera, true);
    return;
  }
  // No aspect from a feed that has not delivered a real picture yet.
  const int w = backCam->width(), h = backCam->height();
  const bool real = w >= kSmallestRealSide && h >= kSmallestRealSide;
  const bool upright = backCam->rotation_angle() % 360 == 0 && !backCam->mirrored_vertically();
  // An upright picture is cut to the preview's box and scaled to its pixels here, so the
  // renderer copies it to the screen as it is instead of stretching a bigger picture every frame.
  const Size cut = upright && background ? shown_pixels() : Size{};
  if (background && backCam->frame() && backCam->frame_version() != shown_version_) {
    shown_version_ = backCam->frame_version();
    if (cut.w > 0) show_cut(*backCam->frame(), cut);
    else show_live_frame(background, *backCam->frame());
    background->image->color = Color::hex(0xFFFFFF);  // the picture as it is, not tinted
  }
  if (!real) return;
  if (fit) fit->aspectRatio = cut.w > 0 ? static_cast<float>(cut.w) / static_cast<float>(cut.h) : static_cast<float>(w) / static_cast<float>(h);
  if (background) {
    background->scale = backCam->mirrored_vertically() ? Vec3{1, -1, 1} : Vec3{1, 1, 1};
    background->rotation = -static_cast<float>(backCam->rotation_angle());
  }
}

phoneCamera::Size phoneCamera::shown_pixels() const {
  const View* p = background->parent();
  if (!p) return {};
  const Rect r = p->screen_bounds();
  const Size s{static_cast<int>(std::lround(r.w)), static_cast<int>(std::lround(r.h))};
  if (s.w < kSmallestRealSide || s.h < kSmallestRealSide || s.w > kMaxCutSide || s.h > kMaxCutSide) return {};
  return s;
}

void phoneCamera::show_cut(const Picture& frame, Size to) {
  if (!frame.valid() || frame.empty()) return;
  if (!background->image) background->image = ImageFacet{};
  auto& img = *background->image;
  if (!img.live || img.live->width() != to.w || img.live->height() != to.h) img.live = std::make_shared<LivePicture>(to.w, to.h);
  img.pixels.reset();
  if (img.live->empty()) return;  // a size the picture refused: nothing to fill
  // The middle of the frame at the box's shape, as covering the box would show it.
  // Scaled straight into the live picture's pixels: no frame-sized picture in between.
  img.live->edit([&](std::span<uint8_t> out) { ResampleAndCropInto(frame, to.w, to.h, out); });
}

void phoneCamera::OnDestroy() {
  if (backCam) backCam->stop();
}

}  // namespace quillo
