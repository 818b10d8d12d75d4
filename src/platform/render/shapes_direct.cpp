// What Shapes writes straight into the offscreen surface of the software renderer: plain and
// translucent fills, convex polygons, one-colour masks (round corners, shadows) and opaque
// copies. SDL's own paths pay per row and per pixel what these pay once.

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/picture/live_picture.h"
#include "platform/render/picture_pixels.h"
#include "platform/render/shapes.h"

namespace quillo {
namespace {

// (v * a + d * (255 - a)) / 255, rounded, two channels at a time in 16-bit lanes, as
// (t + (t >> 8)) >> 8 with t = that sum + 128, which is exact over these ranges. The alpha lane
// adds a * 255, so it comes out as a + d * (255 - a) / 255.
struct Blend {
  explicit Blend(SDL_Color c)
      : ia(255u - c.a), src_rb((uint32_t{c.r} * c.a) << 16 | (uint32_t{c.b} * c.a)),
        src_ga((uint32_t{c.a} * 255) << 16 | (uint32_t{c.g} * c.a)) {}
  uint32_t lanes(uint32_t src, uint32_t dst) const {
    const uint32_t t = src + dst * ia + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  }
  uint32_t operator()(uint32_t d) const { return lanes(src_rb, d & 0x00FF00FFu) | lanes(src_ga, (d >> 8) & 0x00FF00FFu) << 8; }
  uint32_t ia, src_rb, src_ga;
};

}  // namespace

// Rectangles written straight into the offscreen surface: SDL's own fill pays a lot per row,
// which dominates a frame of card-sized panels. Queued drawing is flushed first, so the
// order stays as issued.
void Shapes::fill_direct(SDL_Rect r, SDL_Color c) {
  const SDL_Rect area = t_.visible_area();
  if (!SDL_IntersectRect(&r, &area, &r)) return;
  SDL_RenderFlush(t_.sdl);
  if (SDL_MUSTLOCK(t_.direct) && SDL_LockSurface(t_.direct) != 0) return;
  auto* base = static_cast<uint8_t*>(t_.direct->pixels);
  if (c.a == 255) {
    const uint32_t v = (0xFFu << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    // One row filled, the others copied from it: a copy moves many pixels a step, a fill one.
    auto* first = reinterpret_cast<uint32_t*>(base + r.y * t_.direct->pitch) + r.x;
    std::fill_n(first, r.w, v);
    for (int y = r.y + 1; y < r.y + r.h; ++y)
      std::memcpy(reinterpret_cast<uint32_t*>(base + y * t_.direct->pitch) + r.x, first, static_cast<size_t>(r.w) * 4);
  } else {
    const Blend blend(c);
    for (int y = r.y; y < r.y + r.h; ++y) {
      auto* p = reinterpret_cast<uint32_t*>(base + y * t_.direct->pitch) + r.x;
      for (int x = 0; x < r.w; ++x) p[x] = blend(p[x]);
    }
  }
  if (SDL_MUSTLOCK(t_.direct)) SDL_UnlockSurface(t_.direct);
}

void Shapes::convex_px(const SDL_FPoint* pts, int n, SDL_Color c) {
  if (n < 3 || c.a == 0) return;
  if (!t_.direct) {
    std::vector<SDL_Vertex> v;
    std::vector<int> idx;
    for (int k = 0; k < n; ++k) v.push_back({pts[k], c, {0, 0}});
    for (int k = 1; k + 1 < n; ++k) idx.insert(idx.end(), {0, k, k + 1});
    SDL_SetRenderDrawBlendMode(t_.sdl, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(t_.sdl, nullptr, v.data(), n, idx.data(), static_cast<int>(idx.size()));
    return;
  }
  float top = pts[0].y, bottom = pts[0].y;
  for (int k = 1; k < n; ++k) top = std::min(top, pts[k].y), bottom = std::max(bottom, pts[k].y);
  const SDL_Rect area = t_.visible_area();
  const int y0 = std::max(area.y, px_ceil(top - 0.5f)), y1 = std::min(area.y + area.h, px_ceil(bottom - 0.5f));
  if (y0 >= y1) return;
  SDL_RenderFlush(t_.sdl);
  if (SDL_MUSTLOCK(t_.direct) && SDL_LockSurface(t_.direct) != 0) return;
  auto* base = static_cast<uint8_t*>(t_.direct->pixels);
  const Blend blend(c);
  const uint32_t solid = (0xFFu << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
  for (int y = y0; y < y1; ++y) {
    // Where the row's pixel centres cross the edges: the polygon is convex, so it spans
    // from the leftmost crossing to the rightmost.
    const float yc = static_cast<float>(y) + 0.5f;
    float l = 1e9f, r = -1e9f;
    for (int k = 0; k < n; ++k) {
      const SDL_FPoint& a = pts[k];
      const SDL_FPoint& b = pts[(k + 1) % n];
      if ((yc < a.y) == (yc < b.y)) continue;
      const float x = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
      l = std::min(l, x), r = std::max(r, x);
    }
    const int x0 = std::max(area.x, px_ceil(l - 0.5f)), x1 = std::min(area.x + area.w, px_ceil(r - 0.5f));
    auto* p = reinterpret_cast<uint32_t*>(base + y * t_.direct->pitch);
    if (c.a == 255) {
      for (int x = x0; x < x1; ++x) p[x] = solid;
    } else {
      for (int x = x0; x < x1; ++x) p[x] = blend(p[x]);
    }
  }
  if (SDL_MUSTLOCK(t_.direct)) SDL_UnlockSurface(t_.direct);
}

// SDL's blended copy of a one-colour texture, to the bit: with no colour or alpha modulation
// it takes (s * a >> 8) + (d * (255 - a) >> 8) a channel (alpha's s being 255), a = 0 leaving
// the pixel and 255 copying; modulated, s = s * mod / 255, then s = s * a / 255 and
// d = s + d * (255 - a) / 255. Per mask alpha, what the source adds and how much of d stays.
struct Shapes::MaskBlend {
  MaskBlend(uint32_t rgb, SDL_Color mod) : plain(mod.r == 255 && mod.g == 255 && mod.b == 255 && mod.a == 255) {
    const uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    for (uint32_t a = 0; a < 256; ++a) {
      if (plain) {
        add[a] = a == 255 ? 0xFF000000u | rgb : ((255 * a) >> 8) << 24 | ((r * a) >> 8) << 16 | ((g * a) >> 8) << 8 | ((b * a) >> 8);
        keep[a] = a == 255 ? 0 : 255 - a;
        continue;
      }
      uint32_t sr = r * mod.r / 255, sg = g * mod.g / 255, sb = b * mod.b / 255;
      const uint32_t sa = a * mod.a / 255;
      if (sa < 255) sr = sr * sa / 255, sg = sg * sa / 255, sb = sb * sa / 255;
      add[a] = sa << 24 | sr << 16 | sg << 8 | sb;
      keep[a] = 255 - sa;
    }
  }
  uint32_t operator()(uint8_t a, uint32_t d) const {
    const uint32_t k = keep[a];
    if (plain) {  // each lane's product stays under 2^16
      const uint32_t rb = ((d & 0x00FF00FFu) * k >> 8) & 0x00FF00FFu, ag = (((d >> 8) & 0x00FF00FFu) * k >> 8) & 0x00FF00FFu;
      return add[a] + (rb | ag << 8);
    }
    const uint32_t da = d >> 24, dr = (d >> 16) & 255, dg = (d >> 8) & 255, db = d & 255;
    return add[a] + ((da * k / 255) << 24 | (dr * k / 255) << 16 | (dg * k / 255) << 8 | (db * k / 255));
  }
  bool skips(uint8_t a) const { return keep[a] == 255; }
  bool plain;
  uint32_t add[256];
  uint32_t keep[256];
};

Shapes::Shapes(RenderTarget& target) : t_(target) {}
Shapes::~Shapes() = default;

const Shapes::MaskBlend& Shapes::blend_for(uint32_t rgb, SDL_Color mod) {
  const uint64_t key = uint64_t{rgb} << 32 | uint32_t{mod.r} << 24 | uint32_t{mod.g} << 16 | uint32_t{mod.b} << 8 | mod.a;
  for (const KnownBlend& k : blends_)
    if (k.key == key) return *k.blend;
  KnownBlend& k = blends_[next_blend_++ % blends_.size()];
  k.key = key;
  k.blend = std::make_unique<MaskBlend>(rgb, mod);
  return *k.blend;
}

void Shapes::keep_mask(uint64_t key, const SDL_Surface& s) {
  if (s.format->format != SDL_PIXELFORMAT_ARGB8888) return;
  if (masks_.size() >= 256) masks_.clear();  // sizes come and go; those still drawn come back
  Mask m;
  m.w = s.w, m.h = s.h;
  m.a.resize(static_cast<size_t>(s.w) * static_cast<size_t>(s.h));
  bool coloured = false;
  for (int y = 0; y < s.h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s.pixels) + static_cast<size_t>(y) * static_cast<size_t>(s.pitch));
    for (int x = 0; x < s.w; ++x) {
      const uint32_t a = row[x] >> 24, rgb = row[x] & 0x00FFFFFFu;
      m.a[static_cast<size_t>(y) * static_cast<size_t>(s.w) + static_cast<size_t>(x)] = static_cast<uint8_t>(a);
      if (a == 0) continue;  // adds nothing, whatever its colour
      if (!coloured) m.rgb = rgb, coloured = true;
      else if (rgb != m.rgb) return;  // not one colour: SDL copies it
    }
  }
  masks_[key] = std::move(m);
}

const Shapes::Mask* Shapes::mask(uint64_t key) const {
  const auto it = masks_.find(key);
  return it == masks_.end() ? nullptr : &it->second;
}

bool Shapes::blend_direct(const Mask& m, const MaskBlend& b, const SDL_Rect& src, const SDL_Rect& dst) {
  SDL_Surface* out = t_.direct;
  if (!out || out->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
  if (src.x < 0 || src.y < 0 || src.x + src.w > m.w || src.y + src.h > m.h) return false;
  const SDL_Rect area = t_.visible_area(), whole{0, 0, out->w, out->h};
  SDL_Rect to, vis;
  if (!SDL_IntersectRect(&area, &whole, &vis) || !SDL_IntersectRect(&dst, &vis, &to)) return true;
  SDL_RenderFlush(t_.sdl);  // what was queued before lies under it
  if (SDL_MUSTLOCK(out) && SDL_LockSurface(out) != 0) return false;
  const int sx = src.x + to.x - dst.x, sy = src.y + to.y - dst.y;
  for (int y = 0; y < to.h; ++y) {
    const uint8_t* a = m.a.data() + static_cast<size_t>(sy + y) * static_cast<size_t>(m.w) + static_cast<size_t>(sx);
    auto* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(to.y + y) * static_cast<size_t>(out->pitch)) + to.x;
    for (int x = 0; x < to.w; ++x)
      if (!b.skips(a[x])) p[x] = b(a[x], p[x]);
  }
  if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
  return true;
}

// An opaque 1:1 copy written straight into the offscreen surface, as plain rectangles are: a
// picture texture of the software renderer locks without a copy. False when it cannot be.
// From the live picture's own pixels, not the texture: a streaming texture's lock hands out a
// buffer to write, whose contents are not the frame shown.
bool Shapes::copy_live_direct(const LivePicture& lp, const SDL_Rect& src, const SDL_Rect& d) {
  if (!t_.direct || lp.empty()) return false;
  const SDL_Rect area = t_.visible_area();
  SDL_Rect to;
  if (!SDL_IntersectRect(&d, &area, &to)) return true;
  const int sx = src.x + (to.x - d.x), sy = src.y + (to.y - d.y);
  if (sx < 0 || sy < 0 || sx + to.w > lp.width() || sy + to.h > lp.height()) return false;
  SDL_RenderFlush(t_.sdl);  // what was queued before lies under this copy
  if (SDL_MUSTLOCK(t_.direct) && SDL_LockSurface(t_.direct) != 0) return false;
  // Rows sy .. sy + h - 1 counted from the top are the picture's rows counted from the bottom
  // starting at height - sy - h.
  const size_t stride = static_cast<size_t>(lp.width()) * 4;
  const uint8_t* from = lp.pixels().data() + static_cast<size_t>(lp.height() - sy - to.h) * stride + static_cast<size_t>(sx) * 4;
  uint8_t* out = static_cast<uint8_t*>(t_.direct->pixels) + static_cast<size_t>(to.y) * static_cast<size_t>(t_.direct->pitch) +
                 static_cast<size_t>(to.x) * 4;
  to_argb_rows(from, to.w, to.h, stride, out, t_.direct->pitch, 0);
  if (SDL_MUSTLOCK(t_.direct)) SDL_UnlockSurface(t_.direct);
  return true;
}

bool Shapes::copy_direct(SDL_Texture* tex, const SDL_Rect& src, const SDL_Rect& d) {
  if (!t_.direct) return false;
  const SDL_Rect area = t_.visible_area();
  SDL_Rect to;
  if (!SDL_IntersectRect(&d, &area, &to)) return true;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) return false;
  SDL_RenderFlush(t_.sdl);  // what was queued before lies under this copy
  if (SDL_MUSTLOCK(t_.direct) && SDL_LockSurface(t_.direct) != 0) {
    SDL_UnlockTexture(tex);
    return false;
  }
  const int sx = src.x + (to.x - d.x), sy = src.y + (to.y - d.y);
  for (int y = 0; y < to.h; ++y)
    std::memcpy(static_cast<uint8_t*>(t_.direct->pixels) + static_cast<size_t>(to.y + y) * static_cast<size_t>(t_.direct->pitch) + static_cast<size_t>(to.x) * 4,
                static_cast<const uint8_t*>(pixels) + static_cast<size_t>(sy + y) * static_cast<size_t>(pitch) + static_cast<size_t>(sx) * 4,
                static_cast<size_t>(to.w) * 4);
  if (SDL_MUSTLOCK(t_.direct)) SDL_UnlockSurface(t_.direct);
  SDL_UnlockTexture(tex);
  return true;
}

}  // namespace quillo
