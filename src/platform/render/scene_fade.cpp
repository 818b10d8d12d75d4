#include "platform/render/scene_fade.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/engine.h"
#include "platform/scene/scene.h"

namespace quillo {

namespace {

// The frame on the target, as a texture; nullptr when it cannot be read.
SDL_Texture* read_frame(SDL_Renderer* r) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(r, &w, &h) != 0 || w <= 0 || h <= 0) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  SDL_Texture* t = nullptr;
  SDL_RenderFlush(r);
  SDL_RenderSetClipRect(r, nullptr);
  if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0) {
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    t = SDL_CreateTextureFromSurface(r, s);
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  }
  SDL_FreeSurface(s);
  return t;
}

}  // namespace

SceneFade::~SceneFade() { forget(); }

void SceneFade::forget() {
  if (old_) SDL_DestroyTexture(old_);
  old_ = nullptr;
  drew_ = false;
}

bool SceneFade::begin(SDL_Renderer* r, const Scene& scene, bool screenshot) {
  now_ = scene.engine().time();
  if (&scene != last_) {
    if (old_) SDL_DestroyTexture(old_);
    old_ = nullptr;
    // Only a screen opened by another fades: the first one has nothing to fade from.
    if (last_ && drew_ && !screenshot && r) old_ = read_frame(r);
    start_ = now_;
    last_ = &scene;
  }
  if (old_ && now_ - start_ >= kSceneFadeSeconds) {
    SDL_DestroyTexture(old_);
    old_ = nullptr;
    return true;  // the frame after the fade paints over its last traces
  }
  return old_ != nullptr;
}

void SceneFade::end(SDL_Renderer* r, bool screenshot) {
  drew_ = true;
  if (!old_ || screenshot || !r) return;
  const double k = std::clamp(1.0 - (now_ - start_) / kSceneFadeSeconds, 0.0, 1.0);
  // Starts a little under opaque, so the frame that opens the scene already shows it.
  SDL_SetTextureAlphaMod(old_, static_cast<Uint8>(std::lround(200.0 * k)));
  SDL_RenderSetClipRect(r, nullptr);
  SDL_RenderCopy(r, old_, nullptr, nullptr);
}

}  // namespace quillo
