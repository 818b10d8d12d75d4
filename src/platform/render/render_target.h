#pragma once
// Where the renderer's parts draw: the SDL renderer, the software surface when plain pixels may
// be written into it, the screen's size, and the part of the screen being painted now (the
// frame's damaged area, narrowed by clipping views). Shapes, the texture cache and the frame
// walk share one.

#include <SDL.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/render/painter.h"

namespace quillo {

struct RenderTarget {
  explicit RenderTarget(SDL_Renderer* r) : sdl(r) {
    SDL_RendererInfo info{};
    if (sdl && SDL_GetRendererInfo(sdl, &info) == 0) {
      max_tex_w = info.max_texture_width > 0 ? info.max_texture_width : 16384;
      max_tex_h = info.max_texture_height > 0 ? info.max_texture_height : 16384;
      software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
  }

  SDL_Renderer* sdl;
  SDL_Surface* direct = nullptr;  // the software renderer's own surface, when known
  int max_tex_w = 16384, max_tex_h = 16384;
  bool software = false;

  float H = 0;  // screen height in pixels, for y-up → y-down
  float W = 0;
  bool measuring = false;  // the frame is being planned: nothing is drawn
  SDL_Rect damage{};       // the part being painted; every clip lies inside it
  SDL_Rect clip{};
  bool clipping = false;

  SDL_FPoint to_sdl(Vec2 p) const { return {p.x, H - p.y}; }

  // A local rect on screen, snapped to pixels (axis-aligned transforms).
  SDL_Rect snap(const Affine& m, const LRect& r) const {
    const Vec2 lo = m.apply({r.l, r.b}), hi = m.apply({r.r, r.t});
    const int x0 = px(lo.x), x1 = px(hi.x);
    const int y0 = px(H - hi.y), y1 = px(H - lo.y);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }

  // Axis-aligned bounds of a local rect on screen, in SDL pixels.
  SDL_Rect bounds(const Affine& m, const LRect& r) const {
    const Vec2 c[4] = {m.apply({r.l, r.b}), m.apply({r.r, r.b}), m.apply({r.r, r.t}), m.apply({r.l, r.t})};
    float l = c[0].x, rr = c[0].x, b = c[0].y, t = c[0].y;
    for (const Vec2& q : c) l = std::min(l, q.x), rr = std::max(rr, q.x), b = std::min(b, q.y), t = std::max(t, q.y);
    const int x0 = px_floor(l), x1 = px_ceil(rr);
    const int y0 = px_floor(H - t), y1 = px_ceil(H - b);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }

  SDL_Rect visible_area() const { return clipping ? clip : damage; }

  // Clips always stay inside the part of the screen being painted.
  void set_clip(bool on, const SDL_Rect& r) {
    clipping = on;
    clip = r;
    if (on && !SDL_IntersectRect(&r, &damage, &clip)) clip = {damage.x, damage.y, 0, 0};
    if (measuring) return;
    const SDL_Rect whole{0, 0, static_cast<int>(W), static_cast<int>(H)};
    const SDL_Rect& use = on ? clip : damage;
    SDL_RenderSetClipRect(sdl, SDL_RectEquals(&use, &whole) ? nullptr : &use);
  }

  void log_once(const std::string& line) {
    if (logged.insert(line).second) SDL_Log("%s", line.c_str());
  }

 private:
  std::set<std::string> logged;
};

}  // namespace quillo
