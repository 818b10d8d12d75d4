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

#include "platform/picture/live_picture.h"
#include "platform/picture/picture.h"
#include "platform/render/live_corners.h"
#include "platform/render/painter.h"
#include "platform/render/picture_pixels.h"
#include "platform/render/repaint.h"
#include "platform/render/scene_fade.h"
#include "platform/render/text_layout.h"
#include "platform/scene/facet.h"
#include "platform/text/utf8.h"
#include "platform/threads/workers.h"

namespace quillo {

namespace {

constexpr int kMaxDepth = 256;  // deeper trees are cut off rather than risking the stack

const Color kPlaceholderFill = Color::hex(0xD9DBE1);
const Color kPlaceholderCross = Color::hex(0x9A9DA8);

constexpr int kMaxCornerPx = 512;  // bigger rounded corners are drawn with this radius

bool finite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.tx) &&
         std::isfinite(m.ty);
}

void release(CachedTex& t) {
  if (t.tex) SDL_DestroyTexture(t.tex);
  if (t.surface) SDL_FreeSurface(t.surface);
  t.tex = nullptr;
  t.surface = nullptr;
}

// Textures by key, least recently used dropped first, bounded by count and bytes.
template <class K, class Hash = std::hash<K>>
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
  template <class Pred>
  void erase_if(Pred pred) {
    for (auto it = items_.begin(); it != items_.end();) {
      auto next = std::next(it);
      if (pred(it->first)) erase(it);
      it = next;
    }
  }
  void set_max_bytes(size_t b) {
    max_bytes_ = b;
    while (items_.size() > 1 && bytes_ > max_bytes_) erase(std::prev(items_.end()));
  }
  size_t size() const { return items_.size(); }
  size_t bytes() const { return bytes_; }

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
  std::unordered_map<K, typename Items::iterator, Hash> index_;
};

struct PictureKeyHash {
  size_t operator()(const PictureKey& k) const {
    uint64_t h = k.id * 0x9E3779B97F4A7C15ull;
    for (int v : {k.w, k.h, k.radius, k.crop.x, k.crop.y, k.crop.w, k.crop.h}) h = (h ^ static_cast<uint32_t>(v)) * 0x100000001B3ull;
    return static_cast<size_t>(h);
  }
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

struct SdlRenderer::Impl final : Painter {
  Impl(SDL_Renderer* r, std::filesystem::path a, FontPaths f)
      : sdl(r), assets(std::move(a)), fonts(std::move(f)) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdl, &info) == 0) {
      max_tex_w = info.max_texture_width > 0 ? info.max_texture_width : 16384;
      max_tex_h = info.max_texture_height > 0 ? info.max_texture_height : 16384;
      software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
  }
  ~Impl() {
    for (auto& [p, e] : lives) release(e.tex);
  }

  SDL_Renderer* sdl;
  SDL_Surface* direct = nullptr;  // the software renderer's own surface, when known
  const World* world = nullptr;   // the active scene's 3D layer, drawn in place of its root view
  std::filesystem::path assets;
  FontLibrary fonts;
  int max_tex_w = 16384, max_tex_h = 16384;
  bool software = false;
  // Fitting a text into its box does not go below this by shrinking whole words (it splits a
  // long word instead); set per scene from its layout, a phone's until then.
  float smallest_units = kPhoneSmallestTextUnits;

  TexLru<std::string> text_cache{768, 96u << 20};
  TexLru<std::string> emoji_cache{256, 64u << 20};
  TexLru<uint64_t> disc_cache{64, 64u << 20};
  TexLru<std::string> scaled_cache{256, 128u << 20};  // emoji at the pixel size they are drawn
  // Pictures at the pixel size and shape they are drawn (and whole, for turned or moving ones),
  // under one budget: the least recently drawn go first.
  TexLru<PictureKey, PictureKeyHash> photo_cache{1u << 16, 192u << 20};

  // Pictures are told apart by the object holding them, which a number stands for: a picture
  // freed and another made at its address get different numbers, so no stale copy is shown.
  struct Source {
    std::weak_ptr<const void> owner;
    uint64_t id = 0;
  };
  std::unordered_map<const void*, Source> sources;
  uint64_t next_source_id = 0;

  struct Live {
    std::weak_ptr<LivePicture> owner;
    CachedTex tex;
    uint64_t version = 0;
    bool uploaded = false;
  };
  std::unordered_map<const LivePicture*, Live> lives;
  CornerKeeper live_corners;

  // Packaged pictures, decoded once and shared by every view that shows them.
  // Those not shown for longest are let go past a budget (their drawn copies go with them).
  struct Packaged {
    std::shared_ptr<const Picture> pic;
    std::list<std::string>::iterator order;
  };
  std::unordered_map<std::string, Packaged> packaged;
  std::list<std::string> packaged_order;  // most recently shown first
  size_t packaged_bytes = 0;
  static constexpr size_t kPackagedBudget = 96u << 20;

  std::set<std::string> missing_pictures;  // logged once, not looked for again
  std::set<std::string> logged;
  RenderStats stats;
  std::unique_ptr<WorkerPool> copiers;  // fill picture copies; made when first needed

  // Pictures of this frame drawn from drawn-size copies, and the opaque ones among them that
  // hide what lies under them: a pile of photos paints each pixel about once, not once a photo.
  struct PlannedPhoto {
    const View* view;
    PictureKey key;
    std::shared_ptr<const Picture> pic;
    SDL_Rect R, clip;
    bool solid;  // drawn without any transparency of its own
    size_t order;
  };
  struct Occluder {
    size_t order;
    SDL_Rect rect;
  };
  std::vector<PlannedPhoto> planned;
  std::vector<Occluder> occluders, solid_views;  // solid_views: opaque panels and live pictures
  std::unordered_map<const View*, size_t> view_order;
  // Every view planned this frame: its place in the drawing order and the area it paints.
  struct Planned {
    size_t order;
    SDL_Rect area;
  };
  std::unordered_map<const View*, Planned> view_area;
  // Hidden views made ready to show, and what they were to paint then.
  std::unordered_map<const View*, uint64_t> warmed;
  std::vector<SDL_Rect> pieces, pieces_next;


  // What each view painted last time, and the parts of the screen to paint this time.
  std::vector<Paint> painted, painting;
  bool collecting = false;
  SDL_Rect damage{};  // the part being painted; every clip lies inside it
  int last_w = -1, last_h = -1;
  Color last_bg{};

  float H = 0;  // screen height in pixels, for y-up → y-down
  float W = 0;
  SDL_Rect clip{};
  bool clipping = false;
  // What paints over everything after the tree (open lists), with the kind that paints it.
  struct OnTop {
    View* v;
    const FacetKind* kind;
  };
  std::vector<OnTop> on_top;
  bool depth_logged = false;

  void log_once(const std::string& line) override {
    if (logged.insert(line).second) SDL_Log("%s", line.c_str());
  }

  // ---- coordinates

  SDL_FPoint to_sdl(Vec2 p) const override { return {p.x, H - p.y}; }

  SDL_Rect snap(const Affine& m, const LRect& r) const override {
    const Vec2 lo = m.apply({r.l, r.b}), hi = m.apply({r.r, r.t});
    const int x0 = px(lo.x), x1 = px(hi.x);
    const int y0 = px(H - hi.y), y1 = px(H - lo.y);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }

  // Axis-aligned bounds of a local rect on screen, in SDL pixels.
  SDL_Rect bounds(const Affine& m, const LRect& r) const override {
    const Vec2 c[4] = {m.apply({r.l, r.b}), m.apply({r.r, r.b}), m.apply({r.r, r.t}), m.apply({r.l, r.t})};
    float l = c[0].x, rr = c[0].x, b = c[0].y, t = c[0].y;
    for (const Vec2& q : c) l = std::min(l, q.x), rr = std::max(rr, q.x), b = std::min(b, q.y), t = std::max(t, q.y);
    const int x0 = px_floor(l), x1 = px_ceil(rr);
    const int y0 = px_floor(H - t), y1 = px_ceil(H - b);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }

  SDL_Rect visible_area() const override { return clipping ? clip : damage; }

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

  void fill_px(const SDL_Rect& r, SDL_Color c) override {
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
      // Two channels at a time in 16-bit lanes: (v * a + d * (255 - a)) / 255, rounded, as
      // (t + (t >> 8)) >> 8 with t = that sum + 128, which is exact over these ranges. The
      // alpha lane adds a * 255, so it comes out as a + d * (255 - a) / 255.
      const uint32_t ia = 255 - a;
      const uint32_t src_rb = (uint32_t{c.r} * a) << 16 | (uint32_t{c.b} * a), src_ga = (a * 255) << 16 | (uint32_t{c.g} * a);
      auto lanes = [ia](uint32_t src, uint32_t dst) {
        const uint32_t t = src + dst * ia + 0x00800080u;
        return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
      };
      for (int y = r.y; y < r.y + r.h; ++y) {
        auto* p = reinterpret_cast<uint32_t*>(base + y * direct->pitch) + r.x;
        for (int x = 0; x < r.w; ++x) {
          const uint32_t d = p[x];
          p[x] = lanes(src_rb, d & 0x00FF00FFu) | lanes(src_ga, (d >> 8) & 0x00FF00FFu) << 8;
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
    SDL_RenderGeometry(sdl, tex, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
  }

  // The software renderer works out where a textured triangle's pixels come from in 32-bit
  // integers: a texel coordinate times four times the triangle's doubled area in pixels. Past
  // 2^31 that overflows, and a picture shown large with round corners is sampled from the wrong
  // places, or from memory past its texture. How many ways each triangle of a fan is cut so that
  // every piece stays well under that (1 when it needs no cutting).
  int fan_cuts(const Affine& m, Vec2 mid, const std::vector<Vec2>& pts, SDL_Texture* tex) const {
    if (!software || pts.empty()) return 1;
    int tw = 0, th = 0;
    if (SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0) return 1;
    float kx = 1, ky = 1;
    SDL_RenderGetScale(sdl, &kx, &ky);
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

  void panel(const Affine& m, const LRect& r, float radius, SDL_Color fill, SDL_Color border, float border_w) override {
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
  void shadow(const Affine& m, const LRect& r, float radius, float alpha, bool covered) override {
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

  void placeholder(const Affine& m, const LRect& r, const Ctx& ctx) override {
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

  // The picture scaled to w × h pixels: drawn 1:1, which software renderers do far faster
  // than a scaled, filtered copy.
  const CachedTex* scaled(const CachedTex& t, int w, int h) override {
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

  // A packaged picture by name, decoded on first use and then shared; nullptr when missing.
  std::shared_ptr<const Picture> packaged_picture(const std::string& name) override {
    if (auto it = packaged.find(name); it != packaged.end()) {
      packaged_order.splice(packaged_order.begin(), packaged_order, it->second.order);
      return it->second.pic;
    }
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
        auto shared = std::make_shared<const Picture>(std::move(*pic));
        packaged_bytes += shared->rgba.size();
        packaged_order.push_front(name);
        packaged[name] = {shared, packaged_order.begin()};
        while (packaged_bytes > kPackagedBudget && packaged_order.size() > 1) {
          auto last = packaged.find(packaged_order.back());
          packaged_bytes -= last->second.pic->rgba.size();
          packaged.erase(last);
          packaged_order.pop_back();
        }
        return shared;
      }
    } else {
      why = "name leaves the assets folder";
    }
    missing_pictures.insert(name);
    SDL_Log("render: missing picture %s (%s)", text::sanitize(name).c_str(), why.c_str());
    return nullptr;
  }

  uint64_t source_id(const std::shared_ptr<const void>& p) override {
    Source& s = sources[p.get()];
    if (s.id == 0 || s.owner.expired()) s = {p, ++next_source_id};
    return s.id;
  }

  // Forgets pictures whose owners let go, with every copy made of them.
  void sweep_sources() {
    std::vector<uint64_t> dead;
    for (auto it = sources.begin(); it != sources.end();) {
      if (it->second.owner.expired()) {
        dead.push_back(it->second.id);
        it = sources.erase(it);
      } else {
        ++it;
      }
    }
    if (!dead.empty()) {
      std::sort(dead.begin(), dead.end());
      photo_cache.erase_if([&](const PictureKey& k) { return std::binary_search(dead.begin(), dead.end(), k.id); });
    }
    for (auto it = lives.begin(); it != lives.end();) {
      if (it->second.owner.expired()) {
        release(it->second.tex);
        it = lives.erase(it);
      } else {
        ++it;
      }
    }
  }

  // A drawn-size copy to make: the picture's `crop` (texture rows, top first) at w × h pixels
  // with its corners cut to the key's radius. Drawn 1:1, which software renderers do far faster
  // than a scaled, filtered copy, and it holds only the pixels shown.
  struct CopyJob {
    PictureKey key;
    std::shared_ptr<const Picture> pic;
    SDL_Texture* tex = nullptr;
    void* pixels = nullptr;
    int pitch = 0;
    bool ok = false, opaque = false;  // opaque: the source's pixels, before any corner is cut
  };

  // Runs on any thread: touches only the job's own memory and `room`.
  static void fill_copy(CopyJob& j, std::vector<uint8_t>& room) {
    const Picture& p = *j.pic;
    const int w = j.key.w, h = j.key.h;
    const SDL_Rect crop = j.key.crop;
    const size_t stride = static_cast<size_t>(p.width) * 4;
    const uint8_t* src = p.rgba.data();
    size_t src_stride = stride;
    if (crop.w != w || crop.h != h) {
      room.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
      // Our rows run bottom up: the crop is taken from the bottom in the picture's own rows.
      SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(p.rgba.data()), p.width, p.height, 32,
                                                             static_cast<int>(stride), SDL_PIXELFORMAT_RGBA32);
      SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(room.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
      SDL_Rect from_rect{crop.x, p.height - crop.y - crop.h, crop.w, crop.h};
      const bool ok = from && to && SDL_SoftStretchLinear(from, &from_rect, to, nullptr) == 0;
      if (from) SDL_FreeSurface(from);
      if (to) SDL_FreeSurface(to);
      if (!ok) return;
      src = room.data();
      src_stride = static_cast<size_t>(w) * 4;
    } else {
      src += static_cast<size_t>(p.height - crop.y - crop.h) * stride + static_cast<size_t>(crop.x) * 4;
    }
    j.opaque = to_argb_rows(src, w, h, src_stride, static_cast<uint8_t*>(j.pixels), j.pitch, j.key.radius);
    j.ok = true;
  }

  // Makes the copies, spread over a few threads when there are several (a board of photos
  // shown for the first time). Textures are made and handed over on this thread; each copy is
  // filled by a helper as soon as its texture is made.
  void make_copies(std::vector<CopyJob>& jobs) {
    if (jobs.size() >= 4 && !copiers) copiers = std::make_unique<WorkerPool>(std::min(usable_cpus(), 8u) - 1);
    WorkerPool* pool = jobs.size() >= 4 && copiers && copiers->threads() > 0 ? copiers.get() : nullptr;
    std::vector<std::vector<uint8_t>> rooms(pool ? pool->threads() + 1 : 1);
    for (CopyJob& j : jobs) {
      j.tex = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, j.key.w, j.key.h);
      if (j.tex && SDL_LockTexture(j.tex, nullptr, &j.pixels, &j.pitch) != 0) {
        SDL_DestroyTexture(j.tex);
        j.tex = nullptr;
      }
      if (j.tex && pool) pool->post([&j, &rooms](unsigned worker) { fill_copy(j, rooms[worker]); });
    }
    if (pool) {
      pool->wait();
    } else {
      for (CopyJob& j : jobs)
        if (j.tex) fill_copy(j, rooms[0]);
    }
    for (CopyJob& j : jobs) {
      CachedTex out;
      if (j.tex) {
        SDL_UnlockTexture(j.tex);
        if (j.ok) {
          SDL_SetTextureBlendMode(j.tex, SDL_BLENDMODE_BLEND);
          SDL_SetTextureScaleMode(j.tex, SDL_ScaleModeLinear);
          out = {j.tex, j.key.w, j.key.h, static_cast<size_t>(j.key.w) * static_cast<size_t>(j.key.h) * 4, 0, nullptr, {},
                 j.opaque && j.key.radius == 0, j.opaque};
        } else {
          SDL_DestroyTexture(j.tex);
        }
      }
      if (!out.tex) log_once(std::string("render: cannot make a picture copy (") + SDL_GetError() + ")");
      ++stats.picture_copies;
      photo_cache.put(j.key, out);  // a failure too, so it is not tried every frame
    }
  }

  const CachedTex* drawn_copy(uint64_t id, const Picture& p, SDL_Rect crop, int w, int h, int radius) override {
    const PictureKey key{id, w, h, radius, crop};
    if (CachedTex* c = photo_cache.find(key)) return c->tex ? c : nullptr;
    // The job shares the picture without owning it: it is done before this call returns.
    std::vector<CopyJob> one(1);
    one[0].key = key;
    one[0].pic = std::shared_ptr<const Picture>(std::shared_ptr<const Picture>{}, &p);
    make_copies(one);
    CachedTex* c = photo_cache.find(key);
    return c && c->tex ? c : nullptr;
  }

  // The whole picture as one texture (scaled down to what the renderer takes), for drawing it
  // turned, animated or cut by a fill amount.
  const CachedTex* whole_picture(uint64_t id, const Picture& p) override {
    int w = p.width, h = p.height;
    if (w > max_tex_w || h > max_tex_h) {  // too big for this renderer: scaled down
      const float k = std::min(static_cast<float>(max_tex_w) / static_cast<float>(w), static_cast<float>(max_tex_h) / static_cast<float>(h));
      w = std::max(1, static_cast<int>(static_cast<float>(w) * k));
      h = std::max(1, static_cast<int>(static_cast<float>(h) * k));
    }
    return drawn_copy(id, p, {0, 0, p.width, p.height}, w, h, 0);
  }

  // One streaming texture per live picture, filled again only when its version moved.
  const CachedTex* live_texture(const std::shared_ptr<LivePicture>& lp) override {
    Live& e = lives[lp.get()];
    if (e.owner.expired() || e.owner.lock() != lp) {
      release(e.tex);
      e = Live{lp, {}, 0, false};
    }
    if (lp->empty()) return nullptr;
    if (!e.tex.tex) {
      if (lp->width() > max_tex_w || lp->height() > max_tex_h) {
        log_once("render: live picture too big for this renderer (" + std::to_string(lp->width()) + "x" + std::to_string(lp->height()) + ")");
        return nullptr;
      }
      e.tex.tex = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, lp->width(), lp->height());
      if (!e.tex.tex) {
        log_once(std::string("render: cannot make a live picture texture (") + SDL_GetError() + ")");
        return nullptr;
      }
      SDL_SetTextureScaleMode(e.tex.tex, SDL_ScaleModeLinear);
      e.tex.w = lp->width(), e.tex.h = lp->height();
      e.tex.bytes = lp->byte_size();
      e.uploaded = false;
    }
    if (!e.uploaded || e.version != lp->version()) {
      void* dst = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(e.tex.tex, nullptr, &dst, &pitch) == 0) {
        to_argb_rows(lp->pixels().data(), lp->width(), lp->height(), static_cast<size_t>(lp->width()) * 4, static_cast<uint8_t*>(dst), pitch, 0);
        SDL_UnlockTexture(e.tex.tex);
        ++stats.live_uploads;
      }
      e.version = lp->version();
      e.uploaded = true;
    }
    e.tex.opaque = lp->opaque;
    return &e.tex;
  }

  const CachedTex* emoji_texture(const std::string& e) override {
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
    key += std::to_string(req.px) + '/' + std::to_string(req.min_px) + '/' + std::to_string(req.box_w) + '/' + std::to_string(req.box_h) + '/' +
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
  void draw_texture(const CachedTex& t, SDL_Rect src, const Affine& m, const LRect& dst, float radius, SDL_Color c) override {
    if (collecting) return;  // measuring text only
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

  // Draws text in a local box; `base` is the view's own transform (without effects), which picks
  // the pixel size, so an animated scale does not re-render the text each frame. Returns the
  // local rect the text took (empty when nothing was drawn).
  LRect text(const std::string& s, const TextStyle& st, const Affine& m, const Affine& base, const LRect& box, const Ctx& ctx) override {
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
    req.min_px = px(smallest_units * sy);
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

  // ---- views

  static LRect box_of(const View& v) {
    const Vec2 bs = v.box_size();
    return {-v.pivot.x * bs.x, -v.pivot.y * bs.y, (1 - v.pivot.x) * bs.x, (1 - v.pivot.y) * bs.y};
  }

  void draw_self(const View& v, const FacetList& kinds, PaintArgs& a) {
    const LRect& box = a.box;
    if (box.empty()) {
      bool outside = false;
      for (const FacetKind* k : kinds) outside = outside || k->draws_outside_box(v);
      if (!outside) return;
    }
    // Skip what lies wholly off the visible area (with room for shadows and halos).
    SDL_Rect b = bounds(a.m, box);
    const int margin = 24 + static_cast<int>(0.25f * static_cast<float>(std::max(b.w, b.h)));
    b = {b.x - margin, b.y - margin, b.w + 2 * margin, b.h + 2 * margin};
    const SDL_Rect vis = visible_area();
    if (!SDL_HasIntersection(&b, &vis)) return;
    // A field shows the view's text its own way.
    for (const FacetKind* k : kinds) a.text_shown = a.text_shown || k->shows_text();
    if (!collecting && hidden(v)) {
      // Painted once into an empty clip: nothing shows, but what it will need when it is
      // uncovered (texts, emoji, shapes) is made now, not all in the frame that uncovers it.
      const auto at = view_area.find(&v);
      const uint64_t what = at != view_area.end() && at->second.order < painting.size() ? painting[at->second.order].hash : 0;
      if (warmed.size() > 4096) warmed.clear();
      if (auto [it, added] = warmed.try_emplace(&v, what); !added) {
        if (it->second == what) return;
        it->second = what;
      }
      const bool was_clipping = clipping;
      const SDL_Rect was = clip;
      set_clip(true, {damage.x, damage.y, 0, 0});
      for (PaintLayer layer : {PaintLayer::under, PaintLayer::body, PaintLayer::content})
        for (const FacetKind* k : kinds)
          if (k->layer() == layer) k->paint(v, *this, a);
      set_clip(was_clipping, was);
      return;
    }
    if (collecting) {
      // What a view paints lies in its box, but for what reaches out of it (shadows, halos).
      float reach = 0;
      for (const FacetKind* k : kinds) reach = std::max(reach, k->reach(v, a));
      SDL_Rect area = bounds(a.m, box.outset(reach));
      area = {area.x - 2, area.y - 2, area.w + 4, area.h + 4};  // antialiased edges
      return record(v, kinds, a, area);
    }
    for (PaintLayer layer : {PaintLayer::under, PaintLayer::body, PaintLayer::content})
      for (const FacetKind* k : kinds)
        if (k->layer() == layer) k->paint(v, *this, a);
  }

  // ---- what changed

  static void add_affine(Hasher& h, const Affine& m) { h.add(std::array<float, 6>{m.a, m.b, m.c, m.d, m.tx, m.ty}); }

  // Notes what a view is about to paint and where; nothing is drawn.
  void record(const View& v, const FacetList& kinds, const PaintArgs& a, SDL_Rect area) {
    Hasher h;
    h.add(painting.size());  // the place in the drawing order
    add_affine(h, a.m);
    h.add(std::array<float, 6>{a.base.scale_x(), a.base.scale_y(), a.ctx.rgb, a.ctx.alpha, a.fx.glow, 0.f});
    h.add(std::array<float, 4>{a.box.l, a.box.b, a.box.r, a.box.t});
    h.add(clipping);
    if (clipping) h.add(clip);
    recording_hash = &h;
    recording_area = &area;
    for (const FacetKind* k : kinds) k->record(v, *this, a);
    recording_hash = nullptr;
    recording_area = nullptr;
    view_area[&v] = {painting.size(), area};
    painting.push_back({h.h, area});
  }

  // True when opaque views drawn after `v` cover all it would paint here (a board under a
  // panel that fills the screen): it is then not painted at all.
  bool hidden(const View& v) {
    auto it = view_area.find(&v);
    if (it == view_area.end()) return false;
    const SDL_Rect vis = visible_area();
    SDL_Rect r;
    if (!SDL_IntersectRect(&it->second.area, &vis, &r)) return false;
    unhidden_after(it->second.order, r);
    return pieces.empty();
  }

  // What paints over everything (an open list), outside its view: an entry only when it paints.
  void record_on_top(View& v, const FacetKind& k) {
    Hasher h;
    h.add(painting.size());
    SDL_Rect area{0, 0, 0, 0};
    recording_hash = &h;
    recording_area = &area;
    k.record_on_top(v, *this);
    recording_hash = nullptr;
    recording_area = nullptr;
    if (area.w > 0 && area.h > 0) painting.push_back({h.h, area});
  }

  // ---- the planning hooks facets call
  Hasher scratch_hash;  // a record hook called outside the planning walk writes here
  Hasher* recording_hash = nullptr;
  SDL_Rect* recording_area = nullptr;
  Hasher& hash() override { return recording_hash ? *recording_hash : scratch_hash; }
  void extend_area(const SDL_Rect& r) override {
    if (recording_area && r.w > 0 && r.h > 0) SDL_UnionRect(recording_area, &r, recording_area);
  }
  void take_part_in_covering(const View& v) override { view_order[&v] = painting.size(); }
  void plan_copy(const View& v, const PictureKey& key, std::shared_ptr<const Picture> pic, const SDL_Rect& R, bool solid) override {
    planned.push_back({&v, key, std::move(pic), R, visible_area(), solid, painting.size()});
  }
  void add_solid(const SDL_Rect& r) override {
    const SDL_Rect vis = visible_area();
    SDL_Rect o;
    if (r.w > 0 && r.h > 0 && SDL_IntersectRect(&r, &vis, &o)) solid_views.push_back({painting.size(), o});
  }
  const std::vector<SDL_Rect>& uncovered(const View& v, const SDL_Rect& R) override {
    unhidden(v, R);
    return pieces;
  }
  bool measuring() const override { return collecting; }
  SDL_Renderer* renderer() const override { return sdl; }
  bool writes_direct() const override { return direct != nullptr; }
  Vec2 screen() const override { return {W, H}; }

  // Makes the copies this frame lacks (together, so they can be spread over threads) and notes
  // which pictures hide which.
  void prepare_photos() {
    std::vector<CopyJob> jobs;
    std::unordered_map<PictureKey, bool, PictureKeyHash> wanted;
    for (const PlannedPhoto& pp : planned) {
      if (photo_cache.find(pp.key) || !wanted.emplace(pp.key, true).second) continue;
      jobs.push_back({pp.key, pp.pic});
    }
    if (!jobs.empty()) make_copies(jobs);
    occluders = solid_views;
    for (const PlannedPhoto& pp : planned) {
      if (!pp.solid) continue;
      const CachedTex* t = photo_cache.find(pp.key);
      if (!t || !t->tex || !t->solid_inside) continue;
      const SDL_Rect& R = pp.R;
      const int r = pp.key.radius;
      const SDL_Rect solid[2] = {{R.x, R.y + r, R.w, R.h - 2 * r}, {R.x + r, R.y, R.w - 2 * r, R.h}};  // inside the round corners
      for (int k = 0; k < (r > 0 ? 2 : 1); ++k) {
        SDL_Rect o;
        if (SDL_IntersectRect(&solid[k], &pp.clip, &o)) occluders.push_back({pp.order, o});
      }
    }
    planned.clear();  // it holds the pictures: those let go of must go before the next frame
    std::stable_sort(occluders.begin(), occluders.end(), [](const Occluder& a, const Occluder& b) { return a.order < b.order; });
  }

  // The parts of R that no opaque view drawn after `v` covers, in `pieces`.
  void unhidden(const View& v, const SDL_Rect& R) {
    auto it = view_order.find(&v);
    if (it == view_order.end()) {
      pieces.assign(1, R);
      return;
    }
    unhidden_after(it->second, R);
  }
  void unhidden_after(size_t order, const SDL_Rect& R) {
    pieces.assign(1, R);
    auto o = std::upper_bound(occluders.begin(), occluders.end(), order, [](size_t at, const Occluder& x) { return at < x.order; });
    for (; o != occluders.end() && !pieces.empty(); ++o) {
      if (!SDL_HasIntersection(&o->rect, &R)) continue;
      pieces_next.clear();
      for (const SDL_Rect& a : pieces) subtract_rect(a, o->rect, pieces_next);
      pieces.swap(pieces_next);
      if (pieces.size() > 64) {  // too ragged to be worth it
        pieces.assign(1, R);
        return;
      }
    }
  }

  // Copies a drawn-size picture 1:1 at R, leaving out what opaque pictures drawn later cover.
  void copy_unhidden(const View& v, const CachedTex& t, const SDL_Rect& R, int radius) override {
    unhidden(v, R);
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(t.tex, &mode);
    // Round corners of an opaque picture: only the corners blend, the rest is copied.
    const int r = t.solid_inside && !t.opaque && mode == SDL_BLENDMODE_BLEND ? std::min({radius, R.w / 2, R.h / 2}) : 0;
    uint8_t alpha = 255;
    SDL_GetTextureAlphaMod(t.tex, &alpha);
    const bool split = r > 0 && alpha == 255;
    const SDL_Rect corners[4] = {{R.x, R.y, r, r}, {R.x + R.w - r, R.y, r, r}, {R.x, R.y + R.h - r, r, r}, {R.x + R.w - r, R.y + R.h - r, r, r}};
    uint8_t cr = 0, cg = 0, cb = 0;
    SDL_GetTextureColorMod(t.tex, &cr, &cg, &cb);
    const bool untinted = cr == 255 && cg == 255 && cb == 255;
    bool plain = mode == SDL_BLENDMODE_NONE;
    auto copy = [&](const SDL_Rect& d) {
      const SDL_Rect src{d.x - R.x, d.y - R.y, d.w, d.h};
      if (plain && untinted && copy_direct(t.tex, src, d)) return;
      SDL_RenderCopy(sdl, t.tex, &src, &d);
    };
    if (!split) {
      for (const SDL_Rect& d : pieces) copy(d);
      return;
    }
    for (const SDL_Rect& d : pieces)
      for (const SDL_Rect& c : corners) {
        SDL_Rect i;
        if (SDL_IntersectRect(&d, &c, &i)) copy(i);
      }
    SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_NONE);
    plain = true;
    for (const SDL_Rect& c : corners) {
      pieces_next.clear();
      for (const SDL_Rect& a : pieces) subtract_rect(a, c, pieces_next);
      pieces.swap(pieces_next);
    }
    for (const SDL_Rect& d : pieces) copy(d);
    SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
  }

  // An opaque 1:1 copy written straight into the offscreen surface, as plain rectangles are: a
  // picture texture of the software renderer locks without a copy. False when it cannot be.
  // From the live picture's own pixels, not the texture: a streaming texture's lock hands out a
  // buffer to write, whose contents are not the frame shown.
  bool copy_live_direct(const LivePicture& lp, const SDL_Rect& src, const SDL_Rect& d) override {
    if (!direct || lp.empty()) return false;
    const SDL_Rect area = visible_area();
    SDL_Rect to;
    if (!SDL_IntersectRect(&d, &area, &to)) return true;
    const int sx = src.x + (to.x - d.x), sy = src.y + (to.y - d.y);
    if (sx < 0 || sy < 0 || sx + to.w > lp.width() || sy + to.h > lp.height()) return false;
    SDL_RenderFlush(sdl);  // what was queued before lies under this copy
    if (SDL_MUSTLOCK(direct) && SDL_LockSurface(direct) != 0) return false;
    // Rows sy .. sy + h - 1 counted from the top are the picture's rows counted from the bottom
    // starting at height - sy - h.
    const size_t stride = static_cast<size_t>(lp.width()) * 4;
    const uint8_t* from = lp.pixels().data() + static_cast<size_t>(lp.height() - sy - to.h) * stride + static_cast<size_t>(sx) * 4;
    uint8_t* out = static_cast<uint8_t*>(direct->pixels) + static_cast<size_t>(to.y) * static_cast<size_t>(direct->pitch) +
                   static_cast<size_t>(to.x) * 4;
    to_argb_rows(from, to.w, to.h, stride, out, direct->pitch, 0);
    if (SDL_MUSTLOCK(direct)) SDL_UnlockSurface(direct);
    return true;
  }

  // A textured fan over a whole video frame costs the software renderer ten times a copy: the
  // frame is copied square and its corners laid back from what lay under them.
  bool copy_live_rounded(const std::shared_ptr<LivePicture>& lp, const SDL_Rect& src, const SDL_Rect& d, int radius) override {
    if (!direct || lp->empty() || d.w <= 0 || d.h <= 0) return false;
    const SDL_Rect area = visible_area();
    SDL_Rect to;
    if (!SDL_IntersectRect(&d, &area, &to)) return true;
    const bool same_size = d.w == src.w && d.h == src.h;
    const CachedTex* t = same_size ? nullptr : live_texture(lp);
    if (!same_size && (!t || t->w != lp->width() || t->h != lp->height())) return false;
    SDL_RenderFlush(sdl);  // what was queued before lies under the corners
    if (SDL_MUSTLOCK(direct) && SDL_LockSurface(direct) != 0) return false;
    const bool kept = live_corners.keep(*direct, d, radius, area);
    if (SDL_MUSTLOCK(direct)) SDL_UnlockSurface(direct);
    if (same_size) {
      if (!copy_live_direct(*lp, src, d)) return false;
    } else {
      SDL_SetTextureColorMod(t->tex, 255, 255, 255);
      SDL_SetTextureAlphaMod(t->tex, 255);
      SDL_SetTextureBlendMode(t->tex, SDL_BLENDMODE_NONE);
      SDL_RenderCopy(sdl, t->tex, &src, &d);
      SDL_RenderFlush(sdl);
    }
    if (!kept) return true;
    if (SDL_MUSTLOCK(direct) && SDL_LockSurface(direct) != 0) return true;
    live_corners.restore(*direct);
    if (SDL_MUSTLOCK(direct)) SDL_UnlockSurface(direct);
    return true;
  }

  bool copy_direct(SDL_Texture* tex, const SDL_Rect& src, const SDL_Rect& d) {
    if (!direct) return false;
    const SDL_Rect area = visible_area();
    SDL_Rect to;
    if (!SDL_IntersectRect(&d, &area, &to)) return true;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) return false;
    SDL_RenderFlush(sdl);  // what was queued before lies under this copy
    if (SDL_MUSTLOCK(direct) && SDL_LockSurface(direct) != 0) {
      SDL_UnlockTexture(tex);
      return false;
    }
    const int sx = src.x + (to.x - d.x), sy = src.y + (to.y - d.y);
    for (int y = 0; y < to.h; ++y)
      std::memcpy(static_cast<uint8_t*>(direct->pixels) + static_cast<size_t>(to.y + y) * static_cast<size_t>(direct->pitch) + static_cast<size_t>(to.x) * 4,
                  static_cast<const uint8_t*>(pixels) + static_cast<size_t>(sy + y) * static_cast<size_t>(pitch) + static_cast<size_t>(sx) * 4,
                  static_cast<size_t>(to.w) * 4);
    if (SDL_MUSTLOCK(direct)) SDL_UnlockSurface(direct);
    SDL_UnlockTexture(tex);
    return true;
  }

  // Clips always stay inside the part of the screen being painted.
  void set_clip(bool on, const SDL_Rect& r) {
    clipping = on;
    clip = r;
    if (on && !SDL_IntersectRect(&r, &damage, &clip)) clip = {damage.x, damage.y, 0, 0};
    if (collecting) return;
    const SDL_Rect whole{0, 0, static_cast<int>(W), static_cast<int>(H)};
    const SDL_Rect& use = on ? clip : damage;
    SDL_RenderSetClipRect(sdl, SDL_RectEquals(&use, &whole) ? nullptr : &use);
  }

  void draw_tree(View& v, const Ctx& parent, int depth) {
    // The 3D layer may go right after one view (the live camera picture), whatever path this takes.
    struct WorldAfter {
      Impl& im;
      View& v;
      ~WorldAfter() {
        if (!im.collecting && im.world && im.world->root_if_any() && im.world->root_if_any()->active() &&
            im.world->draw_after_view() == &v)
          draw_world(im.sdl, *im.world, im.W, im.H);
      }
    } world_after{*this, v};
    if (!v.active()) return;
    if (depth > kMaxDepth) {
      if (!depth_logged) SDL_Log("render: view tree deeper than %d; the rest is not drawn", kMaxDepth);
      depth_logged = true;
      return;
    }
    const FacetList kinds = facet_table().on(v);
    PaintArgs a;
    a.base = v.local_to_screen();
    if (!finite(a.base)) return;  // a broken layout: nothing sensible to draw, here or below
    a.ctx = parent;
    a.m = a.ctx.delta_identity ? a.base : a.ctx.delta * a.base;
    a.box = box_of(v);
    bool clips = v.clip;
    for (const FacetKind* k : kinds) {
      k->style(v, a);
      clips = clips || k->clips(v);
      if (k->on_top(v)) on_top.push_back({&v, k});
    }
    draw_self(v, kinds, a);
    if (v.child_count() == 0) return;

    const bool was_clipping = clipping;
    const SDL_Rect was = clip;
    if (clips) {
      SDL_Rect r = bounds(a.m, a.box);
      const SDL_Rect outer = visible_area();
      if (!SDL_IntersectRect(&r, &outer, &r)) return;  // nothing of it shows here
      set_clip(true, r);
    }
    for (size_t k = 0; k < v.child_count(); ++k) draw_tree(*v.child(k), a.ctx, depth + 1);
    // Drawn in planning too: what it paints follows from what its children record.
    for (const FacetKind* k : kinds) k->paint_over(v, *this, a);
    if (clips) set_clip(was_clipping, was);
  }

  void paint(const std::vector<View*>& roots, Color bg) {
    set_clip(false, {});
    const SDL_Rect whole{0, 0, static_cast<int>(W), static_cast<int>(H)};
    if (direct) {
      // The background only where no opaque picture will cover it.
      pieces.assign(1, damage);
      for (const Occluder& o : occluders) {
        if (!SDL_HasIntersection(&o.rect, &damage)) continue;
        pieces_next.clear();
        for (const SDL_Rect& a : pieces) subtract_rect(a, o.rect, pieces_next);
        pieces.swap(pieces_next);
        if (pieces.size() > 64) {
          pieces.assign(1, damage);
          break;
        }
      }
      for (const SDL_Rect& r : pieces) fill_direct(r, {bg.r, bg.g, bg.b, 255});
    } else {
      SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(sdl, bg.r, bg.g, bg.b, bg.a);
      if (SDL_RectEquals(&damage, &whole)) SDL_RenderClear(sdl);
      else SDL_RenderFillRect(sdl, &damage);
    }
    on_top.clear();
    for (View* r : roots) {
      if (world && r == world->root_if_any()) {
        if (r->active() && !world->draw_after_view()) draw_world(sdl, *world, W, H);
      } else if (r) {
        draw_tree(*r, Ctx{}, 0);
      }
    }
    set_clip(false, {});
    for (const OnTop& t : on_top) t.kind->paint_on_top(*t.v, *this);
    on_top.clear();
  }

  // Paints what changed since the last frame (all of it when `full`); false when nothing had.
  bool frame(const std::vector<View*>& roots, Color bg, bool full) {
    int w = 0, h = 0;
    SDL_RenderGetLogicalSize(sdl, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetRendererOutputSize(sdl, &w, &h);
    W = static_cast<float>(w), H = static_cast<float>(h);
    sweep_sources();
    if (w != last_w || h != last_h || !(bg.r == last_bg.r && bg.g == last_bg.g && bg.b == last_bg.b && bg.a == last_bg.a)) full = true;
    last_w = w, last_h = h, last_bg = bg;
    const SDL_Rect whole{0, 0, w, h};

    collecting = true;
    damage = whole;
    clipping = false;
    painting.clear();
    planned.clear();
    solid_views.clear();
    view_order.clear();
    view_area.clear();
    on_top.clear();
    for (View* r : roots)
      if (r) draw_tree(*r, Ctx{}, 0);
    clipping = false;
    for (const OnTop& t : on_top) record_on_top(*t.v, *t.kind);
    on_top.clear();
    collecting = false;
    prepare_photos();

    std::vector<SDL_Rect> parts;
    if (!full) {
      parts = changed_areas(painted, painting, whole);
      if (parts.empty()) {
        painted.swap(painting);
        ++stats.frames_skipped;
        return false;
      }
      double area = 0;
      for (const SDL_Rect& r : parts) area += static_cast<double>(r.w) * static_cast<double>(r.h);
      if (area > 0.6 * static_cast<double>(w) * static_cast<double>(h)) full = true;
    }
    if (full) parts = {whole};
    double area = 0;
    for (const SDL_Rect& r : parts) {
      damage = r;
      paint(roots, bg);
      area += static_cast<double>(r.w) * static_cast<double>(r.h);
    }
    damage = whole;
    set_clip(false, {});
    painted.swap(painting);
    ++stats.frames_drawn;
    stats.last_drawn_fraction = w > 0 && h > 0 ? area / (static_cast<double>(w) * static_cast<double>(h)) : 0;
    return true;
  }
};

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, std::filesystem::path assets, FontPaths fonts)
    : renderer_(renderer), impl_(std::make_unique<Impl>(renderer, std::move(assets), std::move(fonts))),
      fade_(std::make_unique<SceneFade>()) {}

SdlRenderer::~SdlRenderer() = default;

void SdlRenderer::render(Scene& scene) {
  std::vector<View*> roots;
  roots.reserve(scene.roots().size());
  for (const auto& r : scene.roots()) roots.push_back(r.get());
  impl_->world = scene.world_if_any();
  // The 3D layer moves on its own: while it shows, every frame is painted whole.
  if (impl_->world && impl_->world->root_if_any() && impl_->world->root_if_any()->active()) invalid_ = true;
  impl_->smallest_units = smallest_text_units(scene.engine().is_tablet());
  // Motion (render/scene_fade.h): while the old frame fades out, each frame is painted whole.
  if (fade_->begin(renderer_, scene, screenshot_)) invalid_ = true;
  render_views(roots);
  fade_->end(renderer_, screenshot_);
  impl_->world = nullptr;
}

void SdlRenderer::render_views(const std::vector<View*>& roots) {
  if (!renderer_) return;
  last_drew_ = impl_->frame(roots, background, invalid_);
  invalid_ = false;
  ++frames_;
}

void SdlRenderer::render_full(Scene& scene) {
  invalidate();
  screenshot_ = true;  // shows the screen as it is: no fade (motion)
  render(scene);
  screenshot_ = false;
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
  impl_->emoji_cache.clear();
  impl_->disc_cache.clear();
  impl_->missing_pictures.clear();
  impl_->scaled_cache.clear();
  impl_->photo_cache.clear();
  for (auto& [p, e] : impl_->lives) release(e.tex);
  impl_->lives.clear();
  impl_->packaged.clear();
  impl_->packaged_order.clear();
  impl_->packaged_bytes = 0;
  invalidate();
}

void SdlRenderer::set_picture_budget(size_t bytes) { impl_->photo_cache.set_max_bytes(bytes); }

RenderStats SdlRenderer::stats() const {
  RenderStats s = impl_->stats;
  s.picture_bytes = impl_->photo_cache.bytes();
  s.picture_textures = impl_->photo_cache.size();
  size_t live = 0;
  for (const auto& [p, e] : impl_->lives) live += e.tex.bytes;
  s.texture_bytes = impl_->text_cache.bytes() + impl_->emoji_cache.bytes() +
                    impl_->disc_cache.bytes() + impl_->scaled_cache.bytes() + s.picture_bytes + live;
  s.packaged_bytes = impl_->packaged_bytes;
  return s;
}

}  // namespace quillo
