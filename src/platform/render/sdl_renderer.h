#pragma once
// Draws a scene's view tree with SDL2: the frame pass (what changed, clipping, caches, budgets)
// walks the tree and each view's facets draw through it as their Painter (painter.h, and the
// facets in platform/facets). Works on any SDL_Renderer: a window's, or a software one on a
// surface.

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

// What the renderer holds and did, for benchmarks and tests.
struct RenderStats {
  size_t texture_bytes = 0;       // every cached texture: text, pictures, shapes, live pictures
  size_t picture_bytes = 0;       // of those, pictures at their drawn size and whole ones
  size_t picture_textures = 0;
  size_t packaged_bytes = 0;      // decoded packaged pictures held
  long long frames_drawn = 0;     // render calls that drew something
  long long frames_skipped = 0;   // render calls where nothing had changed
  long long live_uploads = 0;     // live picture frames sent to their texture
  long long picture_copies = 0;   // drawn-size copies made
  double last_drawn_fraction = 0; // the part of the screen the last drawn frame painted (0..1)
};

class SceneFade;

class SdlRenderer : public Renderer {
 public:
  // `assets` is the folder packaged pictures are read from (assets/<name>.png or .jpg).
  SdlRenderer(SDL_Renderer* renderer, std::filesystem::path assets, FontPaths fonts = FontPaths::debian());
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Clears to the background, draws the roots in order, then any open dropdown list on top.
  // Does not present; the shell does. Only what changed since the last call is painted again
  // (nothing at all when nothing changed), so the target must keep its pixels between calls:
  // an offscreen surface or a target texture. `invalidate` makes the next call paint all.
  void render(Scene& scene) override;
  // The same for views that belong to no scene (tools, tests).
  void render_views(const std::vector<View*>& roots);
  // Always paints the whole frame (screenshots, targets that lose their pixels).
  void render_full(Scene& scene);
  void invalidate() { invalid_ = true; }
  // True when the last render call painted anything.
  bool last_drew() const { return last_drew_; }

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
  // Bytes that pictures at their drawn size may take before the least recently drawn go.
  void set_picture_budget(size_t bytes);
  RenderStats stats() const;

  Color background = Color::hex(0xFFF8EE);

 private:
  struct Impl;
  SDL_Renderer* renderer_;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<SceneFade> fade_;  // motion: the old frame over a screen another opened
  bool screenshot_ = false;
  long long frames_ = 0;
  bool invalid_ = true;
  bool last_drew_ = false;
};

}  // namespace quillo
