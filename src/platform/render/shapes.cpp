#include "platform/render/shapes.h"

#include <algorithm>
#include <cmath>

#include "platform/render/disc_mask.h"

namespace quillo {

namespace {

const Color kPlaceholderFill = Color::hex(0xD9DBE1);
const Color kPlaceholderCross = Color::hex(0x9A9DA8);

constexpr int kShadowBand = 64;    // the flat band of a shadow texture, between its corners

uint64_t disc_key(int r, int inner) { return (static_cast<uint64_t>(r) << 32) | static_cast<uint32_t>(inner); }
uint64_t shadow_key(int r, int blur) { return (1ull << 63) | (static_cast<uint64_t>(r) << 32) | static_cast<uint32_t>(blur); }

}  // namespace

// A white disc of radius r (with a hole of radius inner) in a 2r × 2r texture, antialiased.
SDL_Texture* Shapes::disc(int r, int inner) {
  const uint64_t key = disc_key(r, inner);
  if (CachedTex* c = disc_cache_.find(key)) return c->tex;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2 * r, 2 * r, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  fill_disc(static_cast<uint32_t*>(s->pixels), s->pitch / 4, r, inner);
  keep_mask(key, *s);
  SDL_Texture* t = SDL_CreateTextureFromSurface(t_.sdl, s);
  SDL_FreeSurface(s);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  disc_cache_.put(key, {t, 2 * r, 2 * r, static_cast<size_t>(4 * r * r * 4), 0});
  return t;
}

// Opaque fills are plain copies; blending every pixel costs the software renderer dearly.
void Shapes::draw_color(SDL_Color c) {
  SDL_SetRenderDrawBlendMode(t_.sdl, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(t_.sdl, c.r, c.g, c.b, c.a);
}

void Shapes::fill_px(const SDL_Rect& r, SDL_Color c) {
  if (r.w <= 0 || r.h <= 0 || c.a == 0) return;
  if (t_.direct) return fill_direct(r, c);
  draw_color(c);
  SDL_RenderFillRect(t_.sdl, &r);
}

void Shapes::corners_px(const SDL_Rect& R, int r, SDL_Texture* t, const Mask* mask, SDL_Color c) {
  if (!t) return;
  const SDL_Rect src[4] = {{0, 0, r, r}, {r, 0, r, r}, {0, r, r, r}, {r, r, r, r}};
  const SDL_Rect dst[4] = {{R.x, R.y, r, r}, {R.x + R.w - r, R.y, r, r}, {R.x, R.y + R.h - r, r, r}, {R.x + R.w - r, R.y + R.h - r, r, r}};
  if (mask && t_.direct) {
    const MaskBlend& b = blend_for(mask->rgb, c);
    int k = 0;
    while (k < 4 && blend_direct(*mask, b, src[k], dst[k])) ++k;
    if (k == 4) return;
  }
  SDL_SetTextureColorMod(t, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(t, c.a);
  for (int k = 0; k < 4; ++k) SDL_RenderCopy(t_.sdl, t, &src[k], &dst[k]);
}

// Axis-aligned rounded rectangle from disjoint pieces, so translucent colours blend once.
void Shapes::round_rect_px(const SDL_Rect& R, int r, SDL_Color c) {
  if (R.w <= 0 || R.h <= 0 || c.a == 0) return;
  r = std::clamp(r, 0, std::min({R.w / 2, R.h / 2, kMaxCornerPx}));
  if (r <= 0) return fill_px(R, c);
  if (t_.direct && !(c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255)) {
    // Blended in place: no disc texture to make (a circle's is the size of the circle).
    const SDL_Rect area = t_.visible_area();
    SDL_Rect inside;
    if (SDL_IntersectRect(&R, &area, &inside)) {
      SDL_RenderFlush(t_.sdl);
      if (!SDL_MUSTLOCK(t_.direct) || SDL_LockSurface(t_.direct) == 0) {
        const uint8_t rgba[4] = {c.r, c.g, c.b, c.a};
        blend_disc_corners(static_cast<uint32_t*>(t_.direct->pixels), t_.direct->pitch / 4, {area.x, area.y, area.w, area.h},
                           {R.x, R.y, R.w, R.h}, r, rgba);
        if (SDL_MUSTLOCK(t_.direct)) SDL_UnlockSurface(t_.direct);
      }
    }
  } else {
    SDL_Texture* d = disc(r, 0);
    corners_px(R, r, d, mask(disc_key(r, 0)), c);
  }
  const SDL_Rect mid{R.x + r, R.y, R.w - 2 * r, R.h};
  const SDL_Rect left{R.x, R.y + r, r, R.h - 2 * r};
  const SDL_Rect right{R.x + R.w - r, R.y + r, r, R.h - 2 * r};
  for (const SDL_Rect& q : {mid, left, right}) fill_px(q, c);
}

void Shapes::ring_px(const SDL_Rect& R, int r, int bw, SDL_Color c) {
  if (R.w <= 0 || R.h <= 0 || bw <= 0 || c.a == 0) return;
  r = std::clamp(r, 0, std::min({R.w / 2, R.h / 2, kMaxCornerPx}));
  bw = std::min(bw, std::min(R.w, R.h) / 2 + 1);
  const int e = std::max(r, bw);  // corner pieces are r × r; strips start after the larger of both
  if (r > 0) {
    SDL_Texture* d = disc(r, std::max(0, r - bw));
    corners_px(R, r, d, mask(disc_key(r, std::max(0, r - bw))), c);
  }
  const SDL_Rect top{R.x + r, R.y, R.w - 2 * r, bw};
  const SDL_Rect bottom{R.x + r, R.y + R.h - bw, R.w - 2 * r, bw};
  const SDL_Rect left{R.x, R.y + e, bw, R.h - 2 * e};
  const SDL_Rect right{R.x + R.w - bw, R.y + e, bw, R.h - 2 * e};
  for (const SDL_Rect& q : {top, bottom, left, right}) fill_px(q, c);
  if (r > 0 && bw > r) {  // thick border: the squares between corner and strips
    const SDL_Rect extra[4] = {{R.x, R.y + r, bw, bw - r}, {R.x + R.w - bw, R.y + r, bw, bw - r},
                               {R.x, R.y + R.h - bw, bw, bw - r}, {R.x + R.w - bw, R.y + R.h - bw, bw, bw - r}};
    for (const SDL_Rect& q : extra) fill_px(q, c);
  }
}

// Outline of a rounded rectangle in local units, counter-clockwise.
std::vector<Vec2> Shapes::outline(const LRect& r, float radius, float px_radius) {
  std::vector<Vec2> pts;
  radius = std::clamp(radius, 0.f, std::min(r.w(), r.h()) * 0.5f);
  if (radius <= 0 || px_radius < 1) return {{r.l, r.b}, {r.r, r.b}, {r.r, r.t}, {r.l, r.t}};
  const int n = std::clamp(static_cast<int>(px_radius / 3), 2, 24);
  const Vec2 centres[4] = {{r.r - radius, r.b + radius}, {r.r - radius, r.t - radius}, {r.l + radius, r.t - radius}, {r.l + radius, r.b + radius}};
  for (int k = 0; k < 4; ++k) {
    const float a0 = -kPi / 2 + static_cast<float>(k) * kPi / 2;
    for (int i = 0; i <= n; ++i) {
      const float a = a0 + (kPi / 2) * static_cast<float>(i) / static_cast<float>(n);
      pts.push_back({centres[k].x + radius * std::cos(a), centres[k].y + radius * std::sin(a)});
    }
  }
  return pts;
}

// A polygon fan for any transform; with a texture, `uv` maps the local rect onto `src`.
void Shapes::fan(const Affine& m, const LRect& r, float radius, SDL_Color c, SDL_Texture* tex,
                 const SDL_FRect* uv) {
  if (r.empty() || c.a == 0) return;
  const std::vector<Vec2> pts = outline(r, radius, radius * m.scale_x());
  auto vert = [&](Vec2 p) {
    SDL_Vertex out{};
    out.position = t_.to_sdl(m.apply(p));
    out.color = c;
    if (uv) {
      const float u = (p.x - r.l) / r.w(), w = (r.t - p.y) / r.h();
      out.tex_coord = {uv->x + u * uv->w, uv->y + w * uv->h};
    }
    return out;
  };
  const Vec2 mid = r.centre();
  const int cuts = tex ? fan_cuts(m, mid, pts, tex) : 1;
  std::vector<SDL_Vertex> v;
  std::vector<int> idx;
  if (cuts == 1) {
    v.reserve(pts.size() + 1);
    v.push_back(vert(mid));
    for (const Vec2& p : pts) v.push_back(vert(p));
    idx.reserve(pts.size() * 3);
    for (size_t k = 0; k < pts.size(); ++k) {
      idx.push_back(0);
      idx.push_back(static_cast<int>(k + 1));
      idx.push_back(static_cast<int>((k + 1) % pts.size() + 1));
    }
  } else {
    // Each triangle of the fan cut alike into cuts² smaller ones. The points on the spoke two
    // triangles share are the same numbers in both, so no seam opens between them.
    const size_t per = static_cast<size_t>((cuts + 1) * (cuts + 2) / 2);
    v.reserve(pts.size() * per);
    idx.reserve(pts.size() * static_cast<size_t>(cuts * cuts) * 3);
    const float n = static_cast<float>(cuts);
    auto spoke = [&](size_t k, int i) { return mid + (pts[k % pts.size()] - mid) * (static_cast<float>(i) / n); };
    for (size_t k = 0; k < pts.size(); ++k) {
      const Vec2 a = pts[k] - mid, b = pts[(k + 1) % pts.size()] - mid;
      const int base = static_cast<int>(v.size());
      for (int i = 0; i <= cuts; ++i)
        for (int j = 0; j <= cuts - i; ++j)
          v.push_back(vert(j == 0 ? spoke(k, i) : i == 0 ? spoke(k + 1, j) : mid + a * (static_cast<float>(i) / n) + b * (static_cast<float>(j) / n)));
      // Vertex (i, j) of this triangle: the rows before i hold cuts + 1, cuts, ... vertices.
      auto at = [&](int i, int j) { return base + i * (cuts + 1) - i * (i - 1) / 2 + j; };
      for (int i = 0; i < cuts; ++i)
        for (int j = 0; j < cuts - i; ++j) {
          idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
          if (j + 1 < cuts - i) idx.insert(idx.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
  }
  SDL_RenderGeometry(t_.sdl, tex, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

// The software renderer works out where a textured triangle's pixels come from in 32-bit
// integers: a texel coordinate times four times the triangle's doubled area in pixels. Past
// 2^31 that overflows, and a picture shown large with round corners is sampled from the wrong
// places, or from memory past its texture. How many ways each triangle of a fan is cut so that
// every piece stays well under that (1 when it needs no cutting).
int Shapes::fan_cuts(const Affine& m, Vec2 mid, const std::vector<Vec2>& pts, SDL_Texture* tex) const {
  if (!t_.software || pts.empty()) return 1;
  int tw = 0, th = 0;
  if (SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0) return 1;
  float kx = 1, ky = 1;
  SDL_RenderGetScale(t_.sdl, &kx, &ky);
  const Vec2 c = m.apply(mid);
  double worst = 0;  // the largest doubled area in output pixels
  for (size_t k = 0; k < pts.size(); ++k) {
    const Vec2 a = m.apply(pts[k]) - c, b = m.apply(pts[(k + 1) % pts.size()]) - c;
    worst = std::max(worst, std::abs(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x));
  }
  worst *= static_cast<double>(kx) * static_cast<double>(ky);
  constexpr double kLimit = static_cast<double>(1 << 28);  // texels × doubled area; overflow from 2^29
  const double need = worst * static_cast<double>(std::max(tw, th)) / kLimit;
  if (!(need > 1)) return 1;
  return std::clamp(static_cast<int>(std::ceil(std::sqrt(need))), 2, 64);
}

// A band of width `w` along the inside of a rounded box, for any transform.
void Shapes::band(const Affine& m, const LRect& r, float radius, float w, SDL_Color c) {
  const LRect in = r.inset(w);
  if (r.empty() || c.a == 0) return;
  if (in.empty()) return fan(m, r, radius, c);
  const float pixel_radius = radius * m.scale_x();
  const std::vector<Vec2> outer = outline(r, radius, pixel_radius);
  const std::vector<Vec2> inner = outline(in, radius > 0 ? std::max(1e-3f, radius - w) : 0.f, pixel_radius);
  if (outer.size() != inner.size() || outer.empty()) return fan(m, r, radius, c);
  std::vector<SDL_Vertex> v;
  v.reserve(outer.size() * 2);
  for (size_t k = 0; k < outer.size(); ++k) {
    SDL_Vertex a{}, b{};
    a.position = t_.to_sdl(m.apply(outer[k]));
    b.position = t_.to_sdl(m.apply(inner[k]));
    a.color = b.color = c;
    v.push_back(a);
    v.push_back(b);
  }
  std::vector<int> idx;
  const int n = static_cast<int>(outer.size());
  idx.reserve(static_cast<size_t>(n) * 6);
  for (int k = 0; k < n; ++k) {
    const int o0 = 2 * k, i0 = 2 * k + 1, o1 = 2 * ((k + 1) % n), i1 = 2 * ((k + 1) % n) + 1;
    idx.insert(idx.end(), {o0, o1, i0, i0, o1, i1});
  }
  SDL_RenderGeometry(t_.sdl, nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

void Shapes::panel(const Affine& m, const LRect& r, float radius, SDL_Color fill, SDL_Color border, float border_w) {
  if (r.empty()) return;
  const bool has_border = border_w > 0 && border.a > 0;
  if (axis_aligned(m)) {
    const SDL_Rect R = t_.snap(m, r);
    const int rp = px(radius * std::min(m.a, m.d));
    if (!has_border) return round_rect_px(R, rp, fill);
    const int bw = std::max(1, px(border_w * std::min(m.a, m.d)));
    round_rect_px({R.x + bw, R.y + bw, R.w - 2 * bw, R.h - 2 * bw}, std::max(0, rp - bw), fill);
    ring_px(R, rp, bw, border);
    return;
  }
  if (has_border) {
    // The inside first, then the border as a band around it: a transparent inside stays clear.
    fan(m, r.inset(border_w), std::max(0.f, radius - border_w), fill);
    band(m, r, radius, border_w, border);
  } else {
    fan(m, r, radius, fill);
  }
}

// A soft shadow for a rounded box of corner radius r: its outside fades out over `blur`
// pixels. The texture has a flat band of kShadowBand pixels between the corners, tiled
// rather than stretched, since unscaled copies are the software renderer's fast path.
SDL_Texture* Shapes::shadow_texture(int r, int blur) {
  const uint64_t key = shadow_key(r, blur);
  if (CachedTex* c = disc_cache_.find(key)) return c->tex;
  const int e = r + blur, side = 2 * e + kShadowBand;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  auto* px = static_cast<uint32_t*>(s->pixels);
  const int pitch = s->pitch / 4;
  // Distance outside a band-wide core grown by r, so the corners come out round.
  auto outside = [&](int i) {
    const float p = static_cast<float>(i) + 0.5f;
    return std::max({0.f, static_cast<float>(e) - p, p - static_cast<float>(e + kShadowBand)});
  };
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float d = std::hypot(outside(x), outside(y)) - static_cast<float>(r);
      const float k = d <= 0 ? 1.f : std::max(0.f, 1.f - d / static_cast<float>(std::max(1, blur)));
      const uint32_t a = static_cast<uint32_t>(std::lround(k * k * 60.f));
      px[y * pitch + x] = (a << 24) | 0x0022223Bu;
    }
  keep_mask(key, *s);
  SDL_Texture* t = SDL_CreateTextureFromSurface(t_.sdl, s);
  SDL_FreeSurface(s);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
  disc_cache_.put(key, {t, side, side, static_cast<size_t>(side * side * 4), 0});
  return t;
}

// `covered`: an opaque panel will be drawn over the box, so the shadow's middle is not needed.
void Shapes::shadow(const Affine& m, const LRect& r, float radius, float alpha, bool covered, std::span<const SDL_Rect> over) {
  const float off = 10.f, blur = 20.f;
  const uint8_t a = static_cast<uint8_t>(std::clamp(std::lround(255.f * alpha), 0L, 255L));
  if (a == 0) return;
  if (!axis_aligned(m)) {  // turned boxes: a few widening translucent layers
    for (int k = 0; k < 3; ++k) {
      const float s = blur * 0.3f * static_cast<float>(3 - k);
      const SDL_Color layer{0x22, 0x22, 0x3B, static_cast<uint8_t>(std::lround(18.f * alpha))};
      panel(m, r.moved({0, -off}).outset(s), radius + s, layer, {}, 0);
    }
    return;
  }
  const float k = std::min(m.a, m.d);
  const SDL_Rect R = t_.snap(m, r.moved({0, -off}));
  const int rp = std::clamp(px(radius * k), 0, std::min({R.w / 2, R.h / 2, kMaxCornerPx}));
  const int bp = std::clamp(px(blur * k), 1, 256);
  SDL_Texture* t = shadow_texture(rp, bp);
  if (!t) return;
  SDL_SetTextureColorMod(t, 255, 255, 255);
  SDL_SetTextureAlphaMod(t, a);
  const Mask* mk = t_.direct ? mask(shadow_key(rp, bp)) : nullptr;
  const MaskBlend* blend = mk ? &blend_for(mk->rgb, SDL_Color{255, 255, 255, a}) : nullptr;
  const int e = rp + bp, far = e + kShadowBand;  // corner size; where the far corners start
  const int x0 = R.x - bp, y0 = R.y - bp, x1 = R.x + R.w + bp, y1 = R.y + R.h + bp;
  // Copies a piece of the texture over a span, tiling the flat band where the span is longer.
  const SDL_Rect vis = t_.visible_area();
  auto piece = [&](int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    // Only the tiles that can show.
    const int ox0 = std::max(0, (vis.x - dx) / sw * sw), oy0 = std::max(0, (vis.y - dy) / sh * sh);
    dw = std::min(dw, vis.x + vis.w - dx), dh = std::min(dh, vis.y + vis.h - dy);
    for (int oy = oy0; oy < dh; oy += sh)
      for (int ox = ox0; ox < dw; ox += sw) {
        const int w = std::min(sw, dw - ox), h = std::min(sh, dh - oy);
        const SDL_Rect dst{dx + ox, dy + oy, w, h};
        // Blending what opaque paint then covers is wasted: about half of a card's shadow.
        left_.assign(1, dst);
        for (const SDL_Rect& o : over) {
          if (!SDL_HasIntersection(&o, &dst)) continue;
          left_next_.clear();
          for (const SDL_Rect& q : left_) subtract_rect(q, o, left_next_);
          left_.swap(left_next_);
        }
        for (const SDL_Rect& q : left_) {
          const SDL_Rect src{sx + q.x - dst.x, sy + q.y - dst.y, q.w, q.h};
          if (!mk || !blend_direct(*mk, *blend, src, q)) SDL_RenderCopy(t_.sdl, t, &src, &q);
        }
      }
  };
  const int mw = x1 - x0 - 2 * e, mh = y1 - y0 - 2 * e;
  piece(0, 0, e, e, x0, y0, e, e);
  piece(far, 0, e, e, x1 - e, y0, e, e);
  piece(0, far, e, e, x0, y1 - e, e, e);
  piece(far, far, e, e, x1 - e, y1 - e, e, e);
  piece(e, 0, kShadowBand, e, x0 + e, y0, mw, e);
  piece(e, far, kShadowBand, e, x0 + e, y1 - e, mw, e);
  piece(0, e, e, kShadowBand, x0, y0 + e, e, mh);
  piece(far, e, e, kShadowBand, x1 - e, y0 + e, e, mh);
  // The middle lies under the panel when the shadow is offset less than the corner radius.
  const int offp = static_cast<int>(std::lround(off * k));
  if (!covered || offp > rp) piece(e, e, kShadowBand, kShadowBand, x0 + e, y0 + e, mw, mh);
}

void Shapes::placeholder(const Affine& m, const LRect& r, const Ctx& ctx) {
  panel(m, r, 0, sdl_color(kPlaceholderFill, ctx), {}, 0);
  draw_color(sdl_color(kPlaceholderCross, ctx));
  const SDL_FPoint p[4] = {t_.to_sdl(m.apply({r.l, r.b})), t_.to_sdl(m.apply({r.r, r.b})), t_.to_sdl(m.apply({r.r, r.t})), t_.to_sdl(m.apply({r.l, r.t}))};
  SDL_RenderDrawLineF(t_.sdl, p[0].x, p[0].y, p[2].x, p[2].y);
  SDL_RenderDrawLineF(t_.sdl, p[1].x, p[1].y, p[3].x, p[3].y);
}

// Draws `src` of a texture onto a local rect. Rounded corners (radius > 0) go through a fan.
void Shapes::draw_texture(const CachedTex& t, SDL_Rect src, const Affine& m, const LRect& dst, float radius, SDL_Color c) {
  if (t_.measuring) return;  // measuring text only
  if (dst.empty() || src.w <= 0 || src.h <= 0 || c.a == 0) return;
  SDL_SetTextureColorMod(t.tex, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(t.tex, c.a);
  if (radius > 0) {
    const SDL_FRect uv{static_cast<float>(src.x) / static_cast<float>(t.w), static_cast<float>(src.y) / static_cast<float>(t.h),
                       static_cast<float>(src.w) / static_cast<float>(t.w), static_cast<float>(src.h) / static_cast<float>(t.h)};
    SDL_SetTextureColorMod(t.tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(t.tex, 255);
    return fan(m, dst, radius, c, t.tex, &uv);
  }
  if (axis_aligned(m)) {
    const SDL_Rect d = t_.snap(m, dst);
    SDL_RenderCopy(t_.sdl, t.tex, &src, &d);
    return;
  }
  const float sx = m.scale_x(), sy = m.scale_y();
  const SDL_FPoint centre = t_.to_sdl(m.apply(dst.centre()));
  const float w = dst.w() * sx, h = dst.h() * sy;
  const SDL_FRect d{centre.x - w / 2, centre.y - h / 2, w, h};
  const bool mirrored = m.a * m.d - m.b * m.c < 0;
  SDL_RenderCopyExF(t_.sdl, t.tex, &src, &d, -m.rotation_deg(), nullptr, mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
}

}  // namespace quillo
