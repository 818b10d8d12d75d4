/*
 * Turns a scene into a list of root views and hands it to one FrameWalk, which keeps the caches
 * and paints what changed. A scene's frame is wrapped in the fade's begin and end, while bare
 * views go straight to the walk. Requests for a whole repaint gather in `invalid_` until a frame
 * uses them up.
 */
#include "platform/render/sdl_renderer.h"

#include <SDL.h>

#include "platform/render/frame_walk.h"
#include "platform/render/scene_fade.h"
#include "platform/render/text_layout.h"
#include "platform/scene/view.h"
#include "platform/world/world_renderer.h"

namespace quillo {

struct SdlRenderer::Impl {
  Impl(SDL_Renderer* r, std::filesystem::path assets, FontPaths fonts) : walk(r, std::move(assets), std::move(fonts)) {}
  FrameWalk walk;
  View toast{"Toast"};  // the engine's toast, drawn over every scene
};

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, std::filesystem::path assets, FontPaths fonts)
    : renderer_(renderer), impl_(std::make_unique<Impl>(renderer, std::move(assets), std::move(fonts))),
      fade_(std::make_unique<SceneFade>()) {}

SdlRenderer::~SdlRenderer() = default;

void SdlRenderer::render(Scene& scene) {
  std::vector<View*> roots;
  roots.reserve(scene.roots().size());
  for (const auto& r : scene.roots()) roots.push_back(r.get());
  if (const auto& t = scene.engine().toast(); t && t->playing()) {
    // The toast's view lives in Impl, so the pointer in `roots` outlasts this block. Added last,
    // it is drawn over the scene's own roots.
    View& v = impl_->toast;
    v.toast = *t;
    const float k = scene.canvas_scale();
    v.scale = {k, k};
    roots.push_back(&v);
  }
  FrameWalk& w = impl_->walk;
  w.world = scene.world_if_any();
  // The 3D layer moves on its own: while it shows, every frame is painted whole.
  if (w.world && w.world->root_if_any() && w.world->root_if_any()->active()) invalid_ = true;
  w.smallest_units = smallest_text_units(scene.engine().is_tablet());
  // While the old frame fades out over a newly opened screen, each frame is painted whole.
  if (fade_->begin(renderer_, scene, screenshot_)) invalid_ = true;
  // Must come after the fade's begin(), which reads the old frame's pixels before they are painted
  // over.
  render_views(roots);
  fade_->end(renderer_, screenshot_);
  // The walk outlives the scene, so it must not keep a pointer to its world; a later
  // render_views() call then has none.
  w.world = nullptr;
}

void SdlRenderer::render_views(const std::vector<View*>& roots) {
  // Returning here leaves `invalid_` set, so the request for a whole repaint is not lost.
  if (!renderer_) return;
  last_drew_ = impl_->walk.frame(roots, background, invalid_);
  invalid_ = false;
  ++frames_;
}

// A scene first drawn this way does not fade in afterwards, since the fade already counts it as
// the current one.
void SdlRenderer::render_full(Scene& scene) {
  invalidate();
  screenshot_ = true;  // the screen as it is: no fade
  render(scene);
  screenshot_ = false;
}

Vec2 SdlRenderer::screen_size() const {
  int w = 0, h = 0;
  if (renderer_) {
    SDL_RenderGetLogicalSize(renderer_, &w, &h);
    // SDL reports a logical size of 0 by 0 when none is set.
    if (w <= 0 || h <= 0) SDL_GetRendererOutputSize(renderer_, &w, &h);
  }
  return {static_cast<float>(w), static_cast<float>(h)};
}

FontLibrary& SdlRenderer::fonts() { return impl_->walk.cache.fonts; }

void SdlRenderer::set_software_surface(SDL_Surface* surface) {
  // The surface is borrowed, not owned. Null or another pixel format also drops the one set
  // before.
  impl_->walk.target.direct = surface && surface->format->format == SDL_PIXELFORMAT_ARGB8888 ? surface : nullptr;
}

void SdlRenderer::clear_caches() {
  impl_->walk.cache.clear();
  impl_->walk.shapes.clear_cache();
  invalidate();
}

void SdlRenderer::set_picture_budget(size_t bytes) { impl_->walk.cache.set_picture_budget(bytes); }

RenderStats SdlRenderer::stats() const {
  const FrameWalk& w = impl_->walk;
  RenderStats s;
  s.frames_drawn = w.frames_drawn;
  s.frames_skipped = w.frames_skipped;
  s.last_drawn_fraction = w.last_drawn_fraction;
  s.live_uploads = w.cache.counts_so_far().live_uploads;
  s.picture_copies = w.cache.counts_so_far().picture_copies;
  s.picture_bytes = w.cache.picture_bytes();
  s.picture_textures = w.cache.picture_textures();
  // Picture bytes are part of this total, so don't add the two.
  s.texture_bytes = w.cache.other_texture_bytes() + w.shapes.cache_bytes() + s.picture_bytes;
  s.packaged_bytes = w.cache.packaged_bytes_held();
  return s;
}

}  // namespace quillo
