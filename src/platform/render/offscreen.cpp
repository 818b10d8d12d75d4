/*
 * Runs SDL's software renderer on a memory surface and reads the result back as single pixels, a
 * PNG or a picture. The constructor builds pixels, surface, SDL renderer and SdlRenderer in that
 * order, each on top of the last, and the destructor undoes them in reverse. Readers go through
 * surface(), which flushes batched drawing first; pixel and read_picture also turn SDL's top-down
 * rows into bottom-up ones.
 */
#include "platform/render/offscreen.h"

#include <SDL.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/render/surface_png.h"

namespace quillo {

OffscreenShell::OffscreenShell(int width, int height, std::filesystem::path assets, FontPaths fonts)
    : width_(std::clamp(width, 1, 16384)), height_(std::clamp(height, 1, 16384)) {
  // ARGB8888: the format SDL's software blitters are fastest on. The pixels are mapped here
  // rather than by SDL, which clears them a byte at a time: fresh pages are already zero, and
  // in huge pages the first frame takes a few page faults where it would take thousands.
  const size_t bytes = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
  constexpr size_t kHuge = size_t{2} << 20;
  // The extra 2 MiB leaves room to round the start up to a 2 MiB boundary and still hold every
  // pixel.
  void* map = mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map != MAP_FAILED) {
    // The unrounded address and full length are kept, because munmap must release the whole
    // mapping.
    pixels_ = map;
    pixels_bytes_ = bytes + kHuge;
    void* aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(map) + kHuge - 1) & ~(kHuge - 1));
    // Only whole huge pages are advised: 1080 x 1920 x 4 is 8294400 bytes, so 3 of them, 6291456
    // bytes. The result is ignored, since the pixels work without the hint.
    madvise(aligned, bytes & ~(kHuge - 1), MADV_HUGEPAGE);
    surface_ = SDL_CreateRGBSurfaceWithFormatFrom(aligned, width_, height_, 32, width_ * 4, SDL_PIXELFORMAT_ARGB8888);
  } else {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
  }
  if (!surface_) {
    SDL_Log("render: cannot make a %dx%d offscreen surface (%s)", width_, height_, SDL_GetError());
    return;
  }
  sdl_ = SDL_CreateSoftwareRenderer(surface_);
  if (!sdl_) {
    SDL_Log("render: cannot make a software renderer (%s)", SDL_GetError());
    return;
  }
  renderer_ = std::make_unique<SdlRenderer>(sdl_, std::move(assets), std::move(fonts));
  renderer_->set_software_surface(surface_);
}

OffscreenShell::~OffscreenShell() {
  renderer_.reset();  // its textures belong to the SDL renderer
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (surface_) SDL_FreeSurface(surface_);
  // SDL does not free pixels it was handed, so they are unmapped here, after the surface that
  // points at them. In the fallback pixels_ is null and SDL owns the pixels.
  if (pixels_) munmap(pixels_, pixels_bytes_);
}

void OffscreenShell::attach(Engine& engine) {
  engine.set_screen_size(size());
  engine.set_renderer(renderer_.get());
}

void OffscreenShell::frame(Engine& engine, float dt) {
  const long long before = renderer_ ? renderer_->frames_rendered() : 0;
  engine.frame(dt);
  // An unchanged count means engine.frame rendered nothing through this renderer, so it is done
  // here instead.
  if (renderer_ && renderer_->frames_rendered() == before) {
    if (Scene* s = engine.scene()) renderer_->render(*s);
    else renderer_->render_views({});
  }
}

void OffscreenShell::render(Scene& scene) {
  if (renderer_) renderer_->render_full(scene);
}

void OffscreenShell::render_views(const std::vector<View*>& roots) {
  if (!renderer_) return;
  renderer_->invalidate();
  renderer_->render_views(roots);
}

SDL_Surface* OffscreenShell::surface() {
  if (sdl_) SDL_RenderFlush(sdl_);  // drawing is batched until now
  return surface_;
}

Color OffscreenShell::pixel(int x, int y) {
  SDL_Surface* s = surface();
  if (!s || x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  // With height 100, y = 0 reads row 99, the last one in memory.
  const int row = height_ - 1 - y;
  const auto* p = static_cast<const uint8_t*>(s->pixels) + row * s->pitch + x * 4;
  uint32_t v;
  std::memcpy(&v, p, 4);
  Color c;
  SDL_GetRGBA(v, s->format, &c.r, &c.g, &c.b, &c.a);
  return c;
}

bool OffscreenShell::save_png(const std::string& path) {
  SDL_Surface* s = surface();
  if (!s) return false;
  std::string why;
  if (!save_surface_png(s, path, &why)) {
    SDL_Log("render: cannot write %s (%s)", path.c_str(), why.c_str());
    return false;
  }
  return true;
}

std::optional<Picture> OffscreenShell::read_picture() {
  SDL_Surface* s = surface();
  if (!s) return std::nullopt;
  Picture p;
  p.width = width_;
  p.height = height_;
  p.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
  for (int y = 0; y < height_; ++y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + (height_ - 1 - y) * s->pitch;
    for (int x = 0; x < width_; ++x) {
      uint32_t v;
      std::memcpy(&v, row + x * 4, 4);
      uint8_t* d = &p.rgba[(static_cast<size_t>(y) * width_ + x) * 4];
      SDL_GetRGB(v, s->format, &d[0], &d[1], &d[2]);
      d[3] = 255;
    }
  }
  return p;
}

}  // namespace quillo
