#include "platform/render/sdl_renderer.h"

#include "platform/world/world_renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/picture/picture.h"
#include "platform/render/dropdown_geometry.h"
#include "platform/render/text_layout.h"
#include "platform/text/utf8.h"

namespace quillo {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kMaxDepth = 256;  // deeper trees are cut off rather than risking the stack

const Color kInk = Color::hex(0x22223B);
const Color kBrand = Color::hex(0x1F3A93);
const Color kSunflower = Color::hex(0xFFC93C);
const Color kFieldBorder = Color::hex(0xC8CAD4);
const Color kPlaceholder = Color::hex(0x9A9CB0);
const Color kHighlight = Color::hex(0xE8EEFB);
const Color kPlaceholderFill = Color::hex(0xD9DBE1);
const Color kPlaceholderCross = Color::hex(0x9A9DA8);

// A rectangle in a view's local units: left, bottom, right, top (y up).
struct LRect {
  float l = 0, b = 0, r = 0, t = 0;
  float w() const { return r - l; }
  float h() const { return t - b; }
  Vec2 centre() const { return {(l + r) * 0.5f, (b + t) * 0.5f}; }
  LRect inset(float d) const { return {l + d, b + d, r - d, t - d}; }
  LRect outset(float d) const { return inset(-d); }
  LRect moved(Vec2 o) const { return {l + o.x, b + o.y, r + o.x, t + o.y}; }
  bool empty() const { return !(r > l && t > b); }
};

// Drawing state handed down the tree: a visual-only transform (animator effects of ancestors)
// and colour multipliers (pressed, dimmed).
struct Ctx {
  Affine delta;
  float rgb = 1;
  float alpha = 1;
  bool delta_identity = true;
};

SDL_Color sdl_color(Color c, const Ctx& ctx, float extra_alpha = 1) {
  auto ch = [&](uint8_t v) { return static_cast<uint8_t>(std::clamp(std::lround(v * ctx.rgb), 0L, 255L)); };
  const long a = std::lround(static_cast<float>(c.a) * ctx.alpha * extra_alpha);
  return {ch(c.r), ch(c.g), ch(c.b), static_cast<uint8_t>(std::clamp(a, 0L, 255L))};
}

// Pixel coordinates from floats that may be huge or not numbers (bad layouts never crash).
int px(float v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -1e6f, 1e6f)));
}
int px_floor(float v) { return v == v ? static_cast<int>(std::floor(std::clamp(v, -1e6f, 1e6f))) : 0; }
int px_ceil(float v) { return v == v ? static_cast<int>(std::ceil(std::clamp(v, -1e6f, 1e6f))) : 0; }

constexpr int kMaxCornerPx = 512;  // bigger rounded corners are drawn with this radius

bool finite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.tx) &&
         std::isfinite(m.ty);
}

bool axis_aligned(const Affine& m) {
  const float eps = 1e-4f * (std::fabs(m.a) + std::fabs(m.d) + 1e-6f);
  return std::fabs(m.b) <= eps && std::fabs(m.c) <= eps && m.a > 0 && m.d > 0;
}

struct CachedTex {
  SDL_Texture* tex = nullptr;
  int w = 0, h = 0;
  size_t bytes = 0;
  int line_h = 0;
  SDL_Surface* surface = nullptr;  // pictures keep their pixels (ARGB8888) for scaled copies
  std::string key;                 // names the pixels in the scaled-copy cache
};

void release(CachedTex& t) {
  if (t.tex) SDL_DestroyTexture(t.tex);
  if (t.surface) SDL_FreeSurface(t.surface);
  t.tex = nullptr;
  t.surface = nullptr;
}

// Textures by key, least recently used dropped first, bounded by count and bytes.
template <class K>
class TexLru {
 public:
  TexLru(size_t max_entries, size_t max_bytes) : max_entries_(max_entries), max_bytes_(max_bytes) {}
  ~TexLru() { clear(); }
  TexLru(const TexLru&) = delete;
  TexLru& operator=(const TexLru&) = delete;

  CachedTex* find(const K& k) {
    auto it = index_.find(k);
    if (it == index_.end()) return nullptr;
    items_.splice(items_.begin(), items_, it->second);
    return &it->second->second;
  }
  CachedTex* put(const K& k, CachedTex t) {
    if (auto it = index_.find(k); it != index_.end()) erase(it->second);
    items_.emplace_front(k, t);
    index_[k] = items_.begin();
    bytes_ += t.bytes;
    // Never drop the entry just added, even when it alone is over the byte budget.
    while (items_.size() > 1 && (items_.size() > max_entries_ || bytes_ > max_bytes_)) erase(std::prev(items_.end()));
    return &items_.front().second;
  }
  void clear() {
    while (!items_.empty()) erase(items_.begin());
  }
  size_t size() const { return items_.size(); }

 private:
  using Items = std::list<std::pair<K, CachedTex>>;
  void erase(typename Items::iterator it) {
    release(it->second);
    bytes_ -= it->second.bytes;
    index_.erase(it->first);
    items_.erase(it);
  }
  size_t max_entries_, max_bytes_;
  size_t bytes_ = 0;
  Items items_;
  std::unordered_map<K, typename Items::iterator> index_;
};

struct PixelsEntry {
  std::weak_ptr<const Picture> owner;
  CachedTex tex;  // tex.tex == nullptr: the pixels were not usable
};

// A picture name must stay inside the assets folder.
bool safe_picture_name(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos || name.front() == '/' || name.front() == '\\') return false;
  const std::filesystem::path p(name);
  if (p.has_root_path()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

}  // namespace

struct SdlRenderer::Impl {
  Impl(SDL_Renderer* r, std::filesystem::path a, FontPaths f)
      : sdl(r), assets(std::move(a)), fonts(std::move(f)) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdl, &info) == 0) {
      max_tex_w = info.max_texture_width > 0 ? info.max_texture_width : 16384;
      max_tex_h = info.max_texture_height > 0 ? info.max_texture_height : 16384;
    }
  }
  ~Impl() {
    for (auto& [p, e] : pixels) release(e.tex);
  }

  SDL_Renderer* sdl;
  SDL_Surface* direct = nullptr;  // the software renderer's own surface, when known
  const World* world = nullptr;   // the active scene's 3D layer, drawn in place of its root view
  std::filesystem::path assets;
  FontLibrary fonts;
  int max_tex_w = 16384, max_tex_h = 16384;

  TexLru<std::string> text_cache{768, 96u << 20};
  TexLru<std::string> picture_cache{512, 256u << 20};
  TexLru<std::string> emoji_cache{256, 64u << 20};
  TexLru<uint64_t> disc_cache{64, 64u << 20};
  TexLru<std::string> scaled_cache{256, 128u << 20};  // pictures at the pixel size they are drawn
  uint64_t next_pixels_id = 0;
  std::map<const Picture*, PixelsEntry> pixels;
  std::set<std::string> missing_pictures;  // logged once, not looked for again
  std::set<std::string> logged;

  float H = 0;  // screen height in pixels, for y-up → y-down
  float W = 0;
  SDL_Rect clip{};
  bool clipping = false;
  std::vector<View*> open_dropdowns;
  bool depth_logged = false;

  void log_once(const std::string& line) {
    if (logged.insert(line).second) SDL_Log("%s", line.c_str());
  }

  // ---- coordinates

  SDL_FPoint to_sdl(Vec2 p) const { return {p.x, H - p.y}; }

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

  SDL_Rect visible_area() const {
    return clipping ? clip : SDL_Rect{0, 0, static_cast<int>(W), static_cast<int>(H)};
  }

  // ---- shapes

  // A white disc of radius r (with a hole of radius inner) in a 2r × 2r texture, antialiased.
  SDL_Texture* disc(int r, int inner) {
    const uint64_t key = (static_cast<uint64_t>(r) << 32) | static_cast<uint32_t>(inner);
    if (CachedTex* c = disc_cache.find(key)) return c->tex;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2 * r, 2 * r, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    auto* px = static_cast<uint32_t*>(s->pixels);
    const int pitch = s->pitch / 4;
    const float R = static_cast<float>(r), Ri = static_cast<float>(inner);
    for (int y = 0; y < 2 * r; ++y) {
      for (int x = 0; x < 2 * r; ++x) {
        const float d = std::hypot(static_cast<float>(x) + 0.5f - R, static_cast<float>(y) + 0.5f - R);
        float a = std::clamp(R - d + 0.5f, 0.f, 1.f);
        if (inner > 0) a -= std::clamp(Ri - d + 0.5f, 0.f, 1.f);
        const uint32_t alpha = static_cast<uint32_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255.f));
        px[y * pitch + x] = (alpha << 24) | 0x00FFFFFFu;
      }
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(sdl, s);
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    disc_cache.put(key, {t, 2 * r, 2 * r, static_cast<size_t>(4 * r * r * 4), 0});
    return t;
  }

  // Opaque fills are plain copies; blending every pixel costs the software renderer dearly.
  void draw_color(SDL_Color c) {
    SDL_SetRenderDrawBlendMode(sdl, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl, c.r, c.g, c.b, c.a);
  }

  void fill_px(const SDL_Rect& r, SDL_Color c) {
    if (r.w <= 0 || r.h <= 0 || c.a == 0) return;
    if (direct) return fill_direct(r, c);
    draw_color(c);
    SDL_RenderFillRect(sdl, &r);
  }

  // Rectangles written straight into the offscreen surface: SDL's own fill pays a lot per row,
  // which dominates a frame of card-sized panels. Queued drawing is flushed first, so the
  // order stays as issued.
  void fill_direct(SDL_Rect r, SDL_Color c) {
    const SDL_Rect area = visible_area();
    if (!SDL_IntersectRect(&r, &area, &r)) return;
    SDL_RenderFlush(sdl);
    if (SDL_MUSTLOCK(direct) && SDL_LockSurface(direct) != 0) return;
    auto* base = static_cast<uint8_t*>(direct->pixels);
    const uint32_t a = c.a;
    if (a == 255) {
      const uint32_t v = (0xFFu << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
      for (int y = r.y; y < r.y + r.h; ++y) std::fill_n(reinterpret_cast<uint32_t*>(base + y * direct->pitch) + r.x, r.w, v);
    } else {
      const uint32_t ia = 255 - a, pr = c.r * a, pg = c.g * a, pb = c.b * a;
      for (int y = r.y; y < r.y + r.h; ++y) {
        auto* p = reinterpret_cast<uint32_t*>(base + y * direct->pitch) + r.x;
        for (int x = 0; x < r.w; ++x) {
          const uint32_t d = p[x];
          const uint32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF, da = d >> 24;
          const uint32_t nr = (pr + dr * ia + 127) / 255, ng = (pg + dg * ia + 127) / 255, nb = (pb + db * ia + 127) / 255;
          const uint32_t na = a + (da * ia + 127) / 255;
          p[x] = (na << 24) | (nr << 16) | (ng << 8) | nb;
        }
      }
    }
    if (SDL_MUSTLOCK(direct)) SDL_UnlockSurface(direct);
  }

  void corners_px(const SDL_Rect& R, int r, SDL_Texture* t, SDL_Color c) {
    if (!t) return;
    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t, c.a);
    const SDL_Rect src[4] = {{0, 0, r, r}, {r, 0, r, r}, {0, r, r, r}, {r, r, r, r}};
    const SDL_Rect dst[4] = {{R.x, R.y, r, r}, {R.x + R.w - r, R.y, r, r}, {R.x, R.y + R.h - r, r, r}, {R.x + R.w - r, R.y + R.h - r, r, r}};
    for (int k = 0; k < 4; ++k) SDL_RenderCopy(sdl, t, &src[k], &dst[k]);
  }

  // Axis-aligned rounded rectangle from disjoint pieces, so translucent colours blend once.
  void round_rect_px(const SDL_Rect& R, int r, SDL_Color c) {
    if (R.w <= 0 || R.h <= 0 || c.a == 0) return;
    r = std::clamp(r, 0, std::min({R.w / 2, R.h / 2, kMaxCornerPx}));
    if (r <= 0) return fill_px(R, c);
    corners_px(R, r, disc(r, 0), c);
    const SDL_Rect mid{R.x + r, R.y, R.w - 2 * r, R.h};
    const SDL_Rect left{R.x, R.y + r, r, R.h - 2 * r};
    const SDL_Rect right{R.x + R.w - r, R.y + r, r, R.h - 2 * r};
    for (const SDL_Rect& q : {mid, left, right}) fill_px(q, c);
  }

  void ring_px(const SDL_Rect& R, int r, int bw, SDL_Color c) {
    if (R.w <= 0 || R.h <= 0 || bw <= 0 || c.a == 0) return;
    r = std::clamp(r, 0, std::min({R.w / 2, R.h / 2, kMaxCornerPx}));
    bw = std::min(bw, std::min(R.w, R.h) / 2 + 1);
    const int e = std::max(r, bw);  // corner pieces are r × r; strips start after the larger of both
    if (r > 0) corners_px(R, r, disc(r, std::max(0, r - bw)), c);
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
  std::vector<Vec2> outline(const LRect& r, float radius, float px_radius) const {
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
  void fan(const Affine& m, const LRect& r, float radius, SDL_Color c, SDL_Texture* tex = nullptr,
           const SDL_FRect* uv = nullptr) {
    if (r.empty() || c.a == 0) return;
    const std::vector<Vec2> pts = outline(r, radius, radius * m.scale_x());
    std::vector<SDL_Vertex> v;
    v.reserve(pts.size() + 1);
    auto vert = [&](Vec2 p) {
      SDL_Vertex out{};
      out.position = to_sdl(m.apply(p));
      out.color = c;
      if (uv) {
        const float u = (p.x - r.l) / r.w(), w = (r.t - p.y) / r.h();
        out.tex_coord = {uv->x + u * uv->w, uv->y + w * uv->h};
      }
      return out;
    };
    v.push_back(vert(r.centre()));
    for (const Vec2& p : pts) v.push_back(vert(p));
    std::vector<int> idx;
    idx.reserve(pts.size() * 3);
    for (size_t k = 0; k < pts.size(); ++k) {
      idx.push_back(0);
      idx.push_back(static_cast<int>(k + 1));
      idx.push_back(static_cast<int>((k + 1) % pts.size() + 1));
    }
    SDL_RenderGeometry(sdl, tex, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
  }

  // A band of width `w` along the inside of a rounded box, for any transform.
  void band(const Affine& m, const LRect& r, float radius, float w, SDL_Color c) {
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
      a.position = to_sdl(m.apply(outer[k]));
      b.position = to_sdl(m.apply(inner[k]));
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
    SDL_RenderGeometry(sdl, nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
  }

  void panel(const Affine& m, const LRect& r, float radius, SDL_Color fill, SDL_Color border, float border_w) {
    if (r.empty()) return;
    const bool has_border = border_w > 0 && border.a > 0;
    if (axis_aligned(m)) {
      const SDL_Rect R = snap(m, r);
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
  static constexpr int kShadowBand = 64;
  SDL_Texture* shadow_texture(int r, int blur) {
    const uint64_t key = (1ull << 63) | (static_cast<uint64_t>(r) << 32) | static_cast<uint32_t>(blur);
    if (CachedTex* c = disc_cache.find(key)) return c->tex;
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
    SDL_Texture* t = SDL_CreateTextureFromSurface(sdl, s);
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    disc_cache.put(key, {t, side, side, static_cast<size_t>(side * side * 4), 0});
    return t;
  }

  // `covered`: an opaque panel will be drawn over the box, so the shadow's middle is not needed.
  void shadow(const Affine& m, const LRect& r, float radius, float alpha, bool covered) {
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
    const SDL_Rect R = snap(m, r.moved({0, -off}));
    const int rp = std::clamp(px(radius * k), 0, std::min({R.w / 2, R.h / 2, kMaxCornerPx}));
    const int bp = std::clamp(px(blur * k), 1, 256);
    SDL_Texture* t = shadow_texture(rp, bp);
    if (!t) return;
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, a);
    const int e = rp + bp, far = e + kShadowBand;  // corner size; where the far corners start
    const int x0 = R.x - bp, y0 = R.y - bp, x1 = R.x + R.w + bp, y1 = R.y + R.h + bp;
    // Copies a piece of the texture over a span, tiling the flat band where the span is longer.
    const SDL_Rect vis = visible_area();
    auto piece = [&](int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
      // Only the tiles that can show.
      const int ox0 = std::max(0, (vis.x - dx) / sw * sw), oy0 = std::max(0, (vis.y - dy) / sh * sh);
      dw = std::min(dw, vis.x + vis.w - dx), dh = std::min(dh, vis.y + vis.h - dy);
      for (int oy = oy0; oy < dh; oy += sh)
        for (int ox = ox0; ox < dw; ox += sw) {
          const int w = std::min(sw, dw - ox), h = std::min(sh, dh - oy);
          const SDL_Rect src{sx, sy, w, h}, dst{dx + ox, dy + oy, w, h};
          SDL_RenderCopy(sdl, t, &src, &dst);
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

  void placeholder(const Affine& m, const LRect& r, const Ctx& ctx) {
    panel(m, r, 0, sdl_color(kPlaceholderFill, ctx), {}, 0);
    draw_color(sdl_color(kPlaceholderCross, ctx));
    const SDL_FPoint p[4] = {to_sdl(m.apply({r.l, r.b})), to_sdl(m.apply({r.r, r.b})), to_sdl(m.apply({r.r, r.t})), to_sdl(m.apply({r.l, r.t}))};
    SDL_RenderDrawLineF(sdl, p[0].x, p[0].y, p[2].x, p[2].y);
    SDL_RenderDrawLineF(sdl, p[1].x, p[1].y, p[3].x, p[3].y);
  }

  // ---- textures

  SDL_Texture* texture_from(SDL_Surface* s) {
    SDL_Surface* use = s;
    if (s->w > max_tex_w || s->h > max_tex_h) {  // too big for this renderer: scale down first
      const float k = std::min(static_cast<float>(max_tex_w) / static_cast<float>(s->w), static_cast<float>(max_tex_h) / static_cast<float>(s->h));
      use = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, static_cast<int>(static_cast<float>(s->w) * k)),
                                           std::max(1, static_cast<int>(static_cast<float>(s->h) * k)), 32, s->format->format);
      if (!use || SDL_SoftStretchLinear(s, nullptr, use, nullptr) != 0) {
        if (use) SDL_FreeSurface(use);
        return nullptr;
      }
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(sdl, use);
    if (use != s) SDL_FreeSurface(use);
    if (t) {
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
  }

  // A texture that keeps its source surface (taken over, converted to ARGB8888).
  CachedTex keep(SDL_Surface* s, std::string key) {
    CachedTex out;
    if (!s) return out;
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
      SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(s);
      if (!c) return out;
      s = c;
    }
    out.tex = texture_from(s);
    if (!out.tex) {
      SDL_FreeSurface(s);
      return out;
    }
    SDL_QueryTexture(out.tex, nullptr, nullptr, &out.w, &out.h);
    out.surface = s;
    out.key = std::move(key);
    out.bytes = (static_cast<size_t>(out.w) * static_cast<size_t>(out.h) + static_cast<size_t>(s->w) * static_cast<size_t>(s->h)) * 4;
    return out;
  }

  CachedTex texture_from_picture(const Picture& p, std::string key) {
    if (!p.valid() || p.empty()) return {};
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, p.width, p.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return {};
    const size_t row = static_cast<size_t>(p.width) * 4;
    for (int y = 0; y < p.height; ++y)  // our rows start at the bottom, SDL's at the top
      std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * static_cast<size_t>(s->pitch),
                  p.rgba.data() + static_cast<size_t>(p.height - 1 - y) * row, row);
    return keep(s, std::move(key));
  }

  // The picture scaled to w × h pixels: drawn 1:1, which software renderers do far faster
  // than a scaled, filtered copy.
  const CachedTex* scaled(const CachedTex& t, int w, int h) {
    if (!t.surface || t.key.empty() || w <= 0 || h <= 0 || w > 4096 || h > 4096) return nullptr;
    const std::string key = t.key + '@' + std::to_string(w) + 'x' + std::to_string(h);
    if (CachedTex* c = scaled_cache.find(key)) return c->tex ? c : nullptr;
    CachedTex out;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s && SDL_SoftStretchLinear(t.surface, nullptr, s, nullptr) == 0) {
      out.tex = SDL_CreateTextureFromSurface(sdl, s);
      if (out.tex) SDL_SetTextureBlendMode(out.tex, SDL_BLENDMODE_BLEND);
      out.w = w, out.h = h;
      out.bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    }
    if (s) SDL_FreeSurface(s);
    CachedTex* c = scaled_cache.put(key, out);
    return c->tex ? c : nullptr;
  }

  const CachedTex* picture(const std::string& name) {
    if (CachedTex* c = picture_cache.find(name)) return c;
    if (missing_pictures.count(name)) return nullptr;
    std::string why = "no such file";
    if (safe_picture_name(name)) {
      std::vector<std::filesystem::path> tries;
      const std::string ext = std::filesystem::path(name).extension().string();
      if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") tries.push_back(assets / name);
      for (const char* e : {".png", ".jpg", ".jpeg"}) tries.push_back(assets / (name + e));
      for (const auto& path : tries) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        std::string error;
        auto pic = load_picture_file(path, &error);
        if (!pic) {
          why = error.empty() ? "unreadable" : error;
          break;
        }
        CachedTex t = texture_from_picture(*pic, "p:" + name);
        if (!t.tex) {
          why = "could not make a texture";
          break;
        }
        return picture_cache.put(name, t);
      }
    } else {
      why = "name leaves the assets folder";
    }
    missing_pictures.insert(name);
    SDL_Log("render: missing picture %s (%s)", text::sanitize(name).c_str(), why.c_str());
    return nullptr;
  }

  const CachedTex* pixels_texture(const std::shared_ptr<const Picture>& p) {
    auto it = pixels.find(p.get());
    if (it != pixels.end() && it->second.owner.lock() == p) return it->second.tex.tex ? &it->second.tex : nullptr;
    if (it != pixels.end()) {  // the address was reused by another picture
      release(it->second.tex);
      pixels.erase(it);
    }
    PixelsEntry e{p, texture_from_picture(*p, "x:" + std::to_string(++next_pixels_id))};
    if (!e.tex.tex)
      SDL_Log("render: unusable pixels (%dx%d, %zu bytes)", p->width, p->height, p->rgba.size());
    auto& slot = pixels[p.get()] = e;
    return slot.tex.tex ? &slot.tex : nullptr;
  }

  void sweep_pixels() {
    for (auto it = pixels.begin(); it != pixels.end();) {
      if (it->second.owner.expired()) {
        release(it->second.tex);
        it = pixels.erase(it);
      } else {
        ++it;
      }
    }
  }

  const CachedTex* emoji_texture(const std::string& e) {
    if (CachedTex* c = emoji_cache.find(e)) return c;
    const std::string clean = text::sanitize(e);
    SDL_Surface* s = nullptr;
    if (TTF_Font* f = fonts.emoji()) s = TTF_RenderUTF8_Blended(f, clean.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) {  // no emoji font: draw whatever the text font has for it
      TextRequest req;
      req.px = FontLibrary::kEmojiSize;
      req.color = Color::hex(0x22223B);
      s = render_text_block(fonts, clean, req).surface;
    }
    CachedTex t = keep(s, "e:" + e);
    if (!t.tex) log_once("render: cannot draw emoji " + clean);
    return emoji_cache.put(e, t);  // an empty entry too, so a failure is not retried every frame
  }

  const CachedTex* text_texture(const std::string& text, const TextRequest& req) {
    std::string key = text;
    key.push_back('\0');
    key += std::to_string(req.px) + '/' + std::to_string(req.box_w) + '/' + std::to_string(req.box_h) + '/' +
           std::to_string(req.color.r) + ',' + std::to_string(req.color.g) + ',' + std::to_string(req.color.b) +
           (req.bold ? "b" : "r") + (req.wrap ? "w" : "n") + (req.fit ? "f" : "o") + static_cast<char>('0' + static_cast<int>(req.align));
    if (CachedTex* c = text_cache.find(key)) return c->tex ? c : nullptr;
    TextBlock b = render_text_block(fonts, text, req);
    CachedTex t;
    if (b.surface) {
      t.tex = texture_from(b.surface);
      t.w = b.surface->w, t.h = b.surface->h;
      t.bytes = static_cast<size_t>(t.w) * static_cast<size_t>(t.h) * 4;
      t.line_h = b.line_h;
      SDL_FreeSurface(b.surface);
    }
    CachedTex* out = text_cache.put(key, t);
    return out->tex ? out : nullptr;
  }

  // Draws `src` of a texture onto a local rect. Rounded corners (radius > 0) go through a fan.
  void draw_texture(const CachedTex& t, SDL_Rect src, const Affine& m, const LRect& dst, float radius, SDL_Color c) {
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
      const SDL_Rect d = snap(m, dst);
      SDL_RenderCopy(sdl, t.tex, &src, &d);
      return;
    }
    const float sx = m.scale_x(), sy = m.scale_y();
    const SDL_FPoint centre = to_sdl(m.apply(dst.centre()));
    const float w = dst.w() * sx, h = dst.h() * sy;
    const SDL_FRect d{centre.x - w / 2, centre.y - h / 2, w, h};
    const bool mirrored = m.a * m.d - m.b * m.c < 0;
    SDL_RenderCopyExF(sdl, t.tex, &src, &d, -m.rotation_deg(), nullptr, mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
  }

  // ---- text

  struct TextStyle {
    float size = 48;
    Color color = kInk;
    bool bold = false;
    HAlign align = HAlign::center;
    VAlign valign = VAlign::middle;
    bool wrap = true;
    bool fit = true;
    bool keep_end = false;  // wider than the box: show the end (input fields)
  };

  // Draws text in a local box; `base` is the view's own transform (without effects), which picks
  // the pixel size, so an animated scale does not re-render the text each frame. Returns the
  // local rect the text took (empty when nothing was drawn).
  LRect text(const std::string& s, const TextStyle& st, const Affine& m, const Affine& base, const LRect& box, const Ctx& ctx) {
    if (s.empty() || box.empty()) return {};
    const float sx = std::max(1e-4f, base.scale_x()), sy = std::max(1e-4f, base.scale_y());
    TextRequest req;
    req.px = std::clamp(px(st.size * sy), 1, FontLibrary::kMaxPixelSize);
    req.bold = st.bold;
    req.color = st.color;
    req.align = st.align;
    req.wrap = st.wrap;
    req.fit = st.fit;
    const int bw = px_floor(box.w() * sx + 0.01f), bh = px_floor(box.h() * sy + 0.01f);
    req.box_w = st.wrap || st.fit ? std::max(1, bw) : 0;
    req.box_h = st.fit ? std::max(1, bh) : 0;
    const CachedTex* t = text_texture(s, req);
    if (!t) return {};
    float w = static_cast<float>(t->w) / sx;
    const float h = static_cast<float>(t->h) / sy;
    SDL_Rect src{0, 0, t->w, t->h};
    if (st.keep_end && w > box.w()) {
      const int keep = std::max(1, bw);
      src = {t->w - keep, 0, keep, t->h};
      w = static_cast<float>(keep) / sx;
    }
    const float x = st.align == HAlign::left ? box.l : st.align == HAlign::right ? box.r - w : box.centre().x - w / 2;
    const float y = st.valign == VAlign::top ? box.t - h : st.valign == VAlign::bottom ? box.b : box.centre().y - h / 2;
    const LRect dst{x, y, x + w, y + h};
    const Color c{255, 255, 255, st.color.a};
    draw_texture(*t, src, m, dst, 0, sdl_color(c, ctx));
    return dst;
  }

  // ---- effects

  struct Fx {
    Affine local;  // applied inside the view's transform
    bool any = false;
    float glow = 0;  // 0..1
  };

  Fx effects(const View& v, const LRect& box) const {
    Fx fx;
    if (!v.animator) return fx;
    const AnimatorFacet& an = *v.animator;
    float s = 1, angle = 0;
    Vec2 off;
    auto apply = [&](const std::string& name, float t, bool once) {
      if (name == "pulse") {
        s *= 1 + 0.04f * (1 - std::cos(2 * kPi * t));
      } else if (name == "bounce") {
        off.y += 0.1f * box.h() * std::fabs(std::sin(kPi * t));
      } else if (name == "shake") {
        off.x += 0.05f * box.w() * std::sin(2 * kPi * 5 * t) * (once ? 1 - t : 1.f);
      } else if (name == "spin") {
        angle -= 360.f * t;
      } else if (name == "glow") {
        fx.glow = std::max(fx.glow, once ? std::sin(kPi * t) : 0.75f + 0.25f * std::sin(2 * kPi * t));
      } else {
        return;
      }
      fx.any = true;
    };
    for (const auto& [param, name] : an.effects)
      if (an.get_integer(param) != 0) apply(name, an.time, false);
    if (!an.playing_trigger.empty() && an.trigger_time >= 0 && an.trigger_time < kTriggerEffectSeconds) {
      auto it = an.trigger_effects.find(an.playing_trigger);
      if (it != an.trigger_effects.end()) apply(it->second, an.trigger_time / kTriggerEffectSeconds, true);
    }
    if (s != 1 || angle != 0 || off.x != 0 || off.y != 0) {
      const Vec2 c = box.centre();
      fx.local = Affine::translate(c + off) * Affine::rotate_deg(angle) * Affine::scale(s, s) * Affine::translate(c * -1.f);
    }
    return fx;
  }

  // ---- views

  static LRect box_of(const View& v) {
    const Vec2 bs = v.box_size();
    return {-v.pivot.x * bs.x, -v.pivot.y * bs.y, (1 - v.pivot.x) * bs.x, (1 - v.pivot.y) * bs.y};
  }

  static float corner(const ImageFacet& im, const LRect& r) {
    const float half = std::min(r.w(), r.h()) * 0.5f;
    return im.circle ? half : std::clamp(im.radius, 0.f, half);
  }

  void image(const ImageFacet& im, const Affine& m, const LRect& box, const Ctx& ctx) {
    const float fill = std::clamp(std::isfinite(im.fill) ? im.fill : 1.f, 0.f, 1.f);
    if (fill <= 0) return;
    const CachedTex* tex = nullptr;
    bool wanted = false;
    if (im.pixels) {
      wanted = true;
      tex = pixels_texture(im.pixels);
    } else if (!im.picture.empty()) {
      wanted = true;
      tex = picture(im.picture);
    } else if (!im.emoji.empty()) {
      wanted = true;
      const CachedTex* e = emoji_texture(im.emoji);
      tex = e && e->tex ? e : nullptr;
      if (!tex) return;  // already logged; an emoji that cannot be drawn leaves the card plain
    }
    const SDL_Color col = sdl_color(im.color, ctx);
    const SDL_Color border = sdl_color(im.border, ctx);
    auto fill_cut = [&](LRect r) {
      if (fill >= 1) return r;
      if (im.fill_method == FillMethod::horizontal) r.r = r.l + r.w() * fill;
      else r.t = r.b + r.h() * fill;
      return r;
    };

    if (!wanted) {  // a panel
      if (col.a == 0 && (im.border_width <= 0 || border.a == 0)) return;
      const float rad = corner(im, box);
      if (im.shadow) shadow(m, box, rad, static_cast<float>(col.a) / 255.f, col.a == 255 && fill >= 1);
      panel(m, fill_cut(box), rad, col, border, im.border_width);
      return;
    }
    if (!tex) {
      placeholder(m, box, ctx);
      return;
    }

    LRect dst = box;
    SDL_Rect src{0, 0, tex->w, tex->h};
    const float ta = static_cast<float>(tex->w) / static_cast<float>(std::max(1, tex->h));
    const float ba = box.w() / std::max(1e-4f, box.h());
    const bool is_emoji = !im.pixels && im.picture.empty();
    if (im.circle && !is_emoji) {
      // Cover: crop the middle of the picture to the box's shape.
      if (ta > ba) {
        const int w = std::max(1, static_cast<int>(static_cast<float>(tex->h) * ba));
        src = {(tex->w - w) / 2, 0, w, tex->h};
      } else {
        const int h = std::max(1, static_cast<int>(static_cast<float>(tex->w) / std::max(1e-4f, ba)));
        src = {0, (tex->h - h) / 2, tex->w, h};
      }
    } else if (im.preserve_aspect || is_emoji) {
      const Vec2 c = box.centre();
      const float w = ta > ba ? box.w() : box.h() * ta;
      const float h = ta > ba ? box.w() / std::max(1e-4f, ta) : box.h();
      dst = {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
    }
    const LRect whole = dst;
    const bool uncropped = src.w == tex->w && src.h == tex->h;
    if (fill < 1) {
      if (im.fill_method == FillMethod::horizontal) {
        dst.r = dst.l + dst.w() * fill;
        src.w = std::max(1, static_cast<int>(std::lround(static_cast<float>(src.w) * fill)));
      } else {
        dst.t = dst.b + dst.h() * fill;
        const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(src.h) * fill)));
        src.y += src.h - h;  // the bottom part: texture rows run top down
        src.h = h;
      }
    }
    const float rad = is_emoji ? 0.f : corner(im, dst);
    if (im.shadow) shadow(m, dst, rad, static_cast<float>(col.a) / 255.f, false);
    // Still pictures go through a copy at their drawn size; moving ones are scaled as drawn.
    const CachedTex* sc = nullptr;
    SDL_Rect R{};
    if (ctx.delta_identity && uncropped && rad == 0 && axis_aligned(m)) {
      R = snap(m, whole);
      if (R.w != tex->w || R.h != tex->h) sc = scaled(*tex, R.w, R.h);
    }
    if (sc) {
      SDL_Rect s2{0, 0, R.w, R.h}, d2 = R;
      if (fill < 1 && im.fill_method == FillMethod::horizontal) {
        s2.w = d2.w = static_cast<int>(std::lround(static_cast<float>(R.w) * fill));
      } else if (fill < 1) {
        const int h = static_cast<int>(std::lround(static_cast<float>(R.h) * fill));
        s2 = {0, R.h - h, R.w, h};
        d2 = {R.x, R.y + R.h - h, R.w, h};
      }
      SDL_SetTextureColorMod(sc->tex, col.r, col.g, col.b);
      SDL_SetTextureAlphaMod(sc->tex, col.a);
      if (col.a > 0 && s2.w > 0 && s2.h > 0) SDL_RenderCopy(sdl, sc->tex, &s2, &d2);
    } else {
      draw_texture(*tex, src, m, dst, rad, col);
    }
    if (im.border_width > 0 && border.a > 0) panel(m, dst, rad, {0, 0, 0, 0}, border, im.border_width);
  }

  static TextStyle style_of(const TextFacet& t) {
    TextStyle st;
    st.size = t.size, st.color = t.color, st.bold = t.bold, st.align = t.align, st.valign = t.valign;
    st.wrap = t.wrap, st.fit = t.fit;
    return st;
  }

  void field_background(const View& v, const Affine& m, const LRect& box, const Ctx& ctx, Color border, float border_w) {
    if (!v.image) panel(m, box, std::min(24.f, box.h() * 0.5f), sdl_color(Color::hex(0xFFFFFF), ctx), sdl_color(border, ctx), border_w);
    else if (border_w > 0) panel(m, box, corner(*v.image, box), {0, 0, 0, 0}, sdl_color(border, ctx), border_w);
  }

  void arrow(const Affine& m, Vec2 c, float size, bool up, SDL_Color col) {
    const float hw = size * 0.5f, hh = size * 0.28f;
    const Vec2 a = up ? Vec2{c.x - hw, c.y - hh} : Vec2{c.x - hw, c.y + hh};
    const Vec2 b = up ? Vec2{c.x + hw, c.y - hh} : Vec2{c.x + hw, c.y + hh};
    const Vec2 tip = up ? Vec2{c.x, c.y + hh} : Vec2{c.x, c.y - hh};
    SDL_Vertex v[3]{};
    const Vec2 pts[3] = {a, b, tip};
    for (int k = 0; k < 3; ++k) v[k].position = to_sdl(m.apply(pts[k])), v[k].color = col;
    SDL_RenderGeometry(sdl, nullptr, v, 3, nullptr, 0);
  }

  void dropdown_box(const View& v, const DropdownFacet& d, const Affine& m, const Affine& base, const LRect& box, const Ctx& ctx) {
    field_background(v, m, box, ctx, kFieldBorder, v.image ? 0.f : 2.f);  // an own background keeps its look
    TextStyle st = v.text ? style_of(*v.text) : TextStyle{};
    if (!v.text) st.size = std::min(48.f, box.h() * 0.45f);
    st.align = HAlign::left, st.valign = VAlign::middle, st.wrap = false, st.fit = true;
    const float pad = std::clamp(box.h() * 0.25f, 12.f, 40.f);
    const float a = std::clamp(box.h() * 0.22f, 16.f, 48.f);
    text(d.current_text(), st, m, base, {box.l + pad, box.b, box.r - 2 * pad - a, box.t}, ctx);
    arrow(m, {box.r - pad - a / 2, box.centre().y}, a, d.open, sdl_color(st.color, ctx));
  }

  void input_box(const View& v, const InputFacet& in, const Affine& m, const Affine& base, const LRect& box, const Ctx& ctx) {
    field_background(v, m, box, ctx, in.focused ? kBrand : kFieldBorder, in.focused ? 4.f : v.image ? 0.f : 2.f);
    const float pad = std::clamp(box.h() * 0.2f, 8.f, 32.f);
    const LRect area{box.l + pad, box.b, box.r - pad, box.t};
    TextStyle st;
    st.size = in.size;
    st.align = HAlign::left, st.valign = VAlign::middle, st.wrap = false, st.fit = false, st.keep_end = true;
    if (v.text) st.color = v.text->color, st.bold = v.text->bold;
    std::string shown;
    if (in.text.empty()) {
      shown = in.placeholder;
      st.color = kPlaceholder;
      st.keep_end = false;
      st.fit = true;
    } else if (in.password) {
      const size_t n = std::min<size_t>(text::length(in.text), 2000);
      for (size_t k = 0; k < n; ++k) shown += "\xE2\x80\xA2";
    } else {
      shown = in.text;
    }
    const LRect drawn = text(shown, st, m, base, area, ctx);
    if (in.focused) {
      const float x = in.text.empty() || drawn.empty() ? area.l : std::min(drawn.r, area.r);
      const float h = std::min(box.h() * 0.8f, in.size * 1.15f);
      const float w = std::max(3.f, 2.f / std::max(1e-4f, base.scale_x()));
      const float y = box.centre().y;
      panel(m, {x, y - h / 2, x + w, y + h / 2}, 0, sdl_color(kBrand, ctx), {}, 0);
    }
  }

  void glow(const Affine& m, const LRect& box, float radius, float strength, const Ctx& ctx) {
    const float spread = 0.08f * std::min(box.w(), box.h()) + 12.f;
    const uint8_t a[3] = {50, 70, 100};
    for (int k = 0; k < 3; ++k) {
      const float s = spread * static_cast<float>(3 - k) / 3.f;
      panel(m, box.outset(s), radius + s, sdl_color(kSunflower, ctx, strength * a[k] / 255.f), {}, 0);
    }
  }

  void draw_self(const View& v, const Affine& m, const Affine& base, const Fx& fx, const Ctx& ctx) {
    const LRect box = box_of(v);
    if (box.empty() && !v.text) return;
    // Skip what lies wholly off the visible area (with room for shadows and halos).
    SDL_Rect b = bounds(m, box);
    const int margin = 24 + static_cast<int>(0.25f * static_cast<float>(std::max(b.w, b.h)));
    b = {b.x - margin, b.y - margin, b.w + 2 * margin, b.h + 2 * margin};
    const SDL_Rect vis = visible_area();
    if (!SDL_HasIntersection(&b, &vis)) return;

    if (fx.glow > 0) glow(m, box, v.image ? corner(*v.image, box) : 0, fx.glow, ctx);
    if (v.image) image(*v.image, m, box, ctx);
    if (v.dropdown) dropdown_box(v, *v.dropdown, m, base, box, ctx);
    else if (v.input) input_box(v, *v.input, m, base, box, ctx);
    else if (v.text) text(v.text->text, style_of(*v.text), m, base, box, ctx);
  }

  void set_clip(bool on, const SDL_Rect& r) {
    clipping = on;
    clip = r;
    SDL_RenderSetClipRect(sdl, on ? &clip : nullptr);
  }

  void draw_tree(View& v, const Ctx& parent, int depth) {
    if (!v.active()) return;
    if (depth > kMaxDepth) {
      if (!depth_logged) SDL_Log("render: view tree deeper than %d; the rest is not drawn", kMaxDepth);
      depth_logged = true;
      return;
    }
    const Affine base = v.local_to_screen();
    if (!finite(base)) return;  // a broken layout: nothing sensible to draw, here or below
    Ctx ctx = parent;
    Affine m = ctx.delta_identity ? base : ctx.delta * base;
    const LRect box = box_of(v);
    const Fx fx = effects(v, box);
    if (fx.any) {
      m = m * fx.local;
      ctx.delta = m * base.inverse();
      ctx.delta_identity = false;
    }
    if (v.button) {
      if (v.button->pressed) ctx.rgb *= 0.8f;
      if (!v.button->interactable) ctx.alpha *= 0.5f;
    }
    draw_self(v, m, base, fx, ctx);
    if (v.dropdown && v.dropdown->open) open_dropdowns.push_back(&v);
    if (v.child_count() == 0) return;

    const bool clips = v.clip || v.scroll;
    const bool was_clipping = clipping;
    const SDL_Rect was = clip;
    if (clips) {
      SDL_Rect r = bounds(m, box);
      if (clipping && !SDL_IntersectRect(&r, &was, &r)) return;
      if (r.w <= 0 || r.h <= 0) return;
      set_clip(true, r);
    }
    for (size_t k = 0; k < v.child_count(); ++k) draw_tree(*v.child(k), ctx, depth + 1);
    if (clips) set_clip(was_clipping, was);
  }

  void dropdown_list_on_top(View& v) {
    if (!v.dropdown || !v.active_in_hierarchy()) return;
    const DropdownFacet& d = *v.dropdown;
    const DropdownList l = dropdown_list(v, {W, H});
    if (l.count <= 0) return;
    const Affine screen;  // screen pixels, y up
    const LRect area{l.area.x, l.area.y, l.area.x + l.area.w, l.area.y + l.area.h};
    const float k = v.local_to_screen().scale_y();
    const Ctx ctx;
    shadow(Affine::scale(k, k), {area.l / k, area.b / k, area.r / k, area.t / k}, 16, 1, true);
    panel(screen, area, 16 * k, sdl_color(Color::hex(0xFFFFFF), ctx), sdl_color(Color::hex(0xD5D8E0), ctx), 1);
    TextStyle st = v.text ? style_of(*v.text) : TextStyle{};
    st.size = std::min(v.text ? v.text->size * k : 48 * k, l.item_h * 0.55f);
    st.align = HAlign::left, st.valign = VAlign::middle, st.wrap = false, st.fit = true;
    const float pad = std::clamp(l.item_h * 0.25f, 8.f, 40.f);
    for (int i = 0; i < l.count; ++i) {
      const Rect r = dropdown_item_rect(v, i, {W, H});
      const LRect row{r.x, r.y, r.x + r.w, r.y + r.h};
      const int option = l.first + i;
      if (option == d.value) panel(screen, row.inset(2), 12 * k, sdl_color(kHighlight, ctx), {}, 0);
      else if (i > 0) fill_px(snap(screen, {row.l + pad, row.t - 1, row.r - pad, row.t}), sdl_color(Color::hex(0xECEEF3), ctx));
      text(d.options[static_cast<size_t>(option)], st, screen, screen, {row.l + pad, row.b, row.r - pad, row.t}, ctx);
    }
    const int n = static_cast<int>(d.options.size());
    if (n > l.count) {  // where the visible rows sit in the whole list
      const float track = area.h() - 16 * k;
      const float thumb = track * static_cast<float>(l.count) / static_cast<float>(n);
      const float top = area.t - 8 * k - track * static_cast<float>(l.first) / static_cast<float>(n);
      panel(screen, {area.r - 10 * k, top - thumb, area.r - 4 * k, top}, 3 * k, sdl_color(Color::hex(0xB8BCC8), ctx), {}, 0);
    }
  }

  void frame(const std::vector<View*>& roots, Color bg) {
    int w = 0, h = 0;
    SDL_RenderGetLogicalSize(sdl, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetRendererOutputSize(sdl, &w, &h);
    W = static_cast<float>(w), H = static_cast<float>(h);
    sweep_pixels();
    set_clip(false, {});
    if (direct) {
      fill_direct({0, 0, w, h}, {bg.r, bg.g, bg.b, 255});
    } else {
      SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(sdl, bg.r, bg.g, bg.b, bg.a);
      SDL_RenderClear(sdl);
    }
    open_dropdowns.clear();
    for (View* r : roots) {
      if (world && r == world->root_if_any()) {
        if (r->active()) draw_world(sdl, *world, W, H);
      } else if (r) {
        draw_tree(*r, Ctx{}, 0);
      }
    }
    set_clip(false, {});
    for (View* d : open_dropdowns) dropdown_list_on_top(*d);
    open_dropdowns.clear();
  }
};

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, std::filesystem::path assets, FontPaths fonts)
    : renderer_(renderer), impl_(std::make_unique<Impl>(renderer, std::move(assets), std::move(fonts))) {}

SdlRenderer::~SdlRenderer() = default;

void SdlRenderer::render(Scene& scene) {
  std::vector<View*> roots;
  roots.reserve(scene.roots().size());
  for (const auto& r : scene.roots()) roots.push_back(r.get());
  impl_->world = scene.world_if_any();
  render_views(roots);
  impl_->world = nullptr;
}

void SdlRenderer::render_views(const std::vector<View*>& roots) {
  if (!renderer_) return;
  impl_->frame(roots, background);
  ++frames_;
}

Vec2 SdlRenderer::screen_size() const {
  int w = 0, h = 0;
  if (renderer_) {
    SDL_RenderGetLogicalSize(renderer_, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetRendererOutputSize(renderer_, &w, &h);
  }
  return {static_cast<float>(w), static_cast<float>(h)};
}

FontLibrary& SdlRenderer::fonts() { return impl_->fonts; }

void SdlRenderer::set_software_surface(SDL_Surface* surface) {
  impl_->direct = surface && surface->format->format == SDL_PIXELFORMAT_ARGB8888 ? surface : nullptr;
}

void SdlRenderer::clear_caches() {
  impl_->text_cache.clear();
  impl_->picture_cache.clear();
  impl_->emoji_cache.clear();
  impl_->disc_cache.clear();
  impl_->missing_pictures.clear();
  impl_->scaled_cache.clear();
  for (auto& [p, e] : impl_->pixels) release(e.tex);
  impl_->pixels.clear();
}

}  // namespace quillo
