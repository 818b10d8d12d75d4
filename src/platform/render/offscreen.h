#pragma once
// Headless drawing: a software renderer on an RGBA surface the size of the screen. Needs no
// display, so tests, screenshots and scripted tours run anywhere.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/picture/picture.h"
#include "platform/render/sdl_renderer.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace quillo {

class OffscreenShell {
 public:
  OffscreenShell(int width, int height, std::filesystem::path assets, FontPaths fonts = FontPaths::debian());
  ~OffscreenShell();
  OffscreenShell(const OffscreenShell&) = delete;
  OffscreenShell& operator=(const OffscreenShell&) = delete;

  // False when the surface or the renderer could not be made (the reason is logged).
  bool ok() const { return renderer_ != nullptr; }
  Vec2 size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
  SdlRenderer& renderer() { return *renderer_; }

  // Makes the engine draw here each frame and tells it the screen size.
  void attach(Engine& engine);
  // One engine frame; draws even when the engine has no scene (the background only).
  void frame(Engine& engine, float dt);
  // Draws a scene, or views that belong to no scene, whole (screenshots are always exact). The
  // engine's own frames paint only what changed, on the same surface.
  void render(Scene& scene);
  void render_views(const std::vector<View*>& roots);

  // The pixel at (x, y), origin at the bottom left like screen positions; transparent outside.
  Color pixel(int x, int y);
  // The current frame as a PNG file.
  bool save_png(const std::string& path);
  // The current frame, bottom row first, fully opaque.
  std::optional<Picture> read_picture();
  SDL_Surface* surface();  // drawing flushed

 private:
  int width_, height_;
  SDL_Surface* surface_ = nullptr;
  void* pixels_ = nullptr;  // the surface's pixels, when mapped here
  size_t pixels_bytes_ = 0;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<SdlRenderer> renderer_;
};

}  // namespace quillo
