#pragma once
// Draws a scene's view tree with SDL2: panels, pictures, emoji, text, controls, clipping and
// animator effects. Works on any SDL_Renderer: a window's, or a software one on a surface.

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/render/fonts.h"
#include "platform/scene/engine.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace quillo {

// A trigger's effect plays once over this long.
inline constexpr float kTriggerEffectSeconds = 1.0f;

class SdlRenderer : public Renderer {
 public:
  // `assets` is the folder packaged pictures are read from (assets/<name>.png or .jpg).
  SdlRenderer(SDL_Renderer* renderer, std::filesystem::path assets, FontPaths fonts = FontPaths::debian());
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Clears to the background, draws the roots in order, then any open dropdown list on top.
  // Does not present; the shell does.
  void render(Scene& scene) override;
  // The same for views that belong to no scene (tools, tests).
  void render_views(const std::vector<View*>& roots);

  // The drawing area in pixels: the logical size when one is set, else the output size.
  Vec2 screen_size() const;
  long long frames_rendered() const { return frames_; }
  FontLibrary& fonts();
  SDL_Renderer* sdl() const { return renderer_; }
  // The surface a software renderer draws on (ARGB8888 only, else ignored): plain rectangles
  // are then written into it directly, which is several times faster than SDL's own fill.
  void set_software_surface(SDL_Surface* surface);
  // Forgets every cached texture (the next frame reloads what it needs).
  void clear_caches();

  Color background = Color::hex(0xFFF8EE);

 private:
  struct Impl;
  SDL_Renderer* renderer_;
  std::unique_ptr<Impl> impl_;
  long long frames_ = 0;
};

}  // namespace quillo
