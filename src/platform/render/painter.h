#pragma once
// What a facet draws with: the renderer's primitives, texture caches, text and picture lookup,
// and the notes a facet leaves when the renderer plans a frame (what it will paint, where). The
// renderer (sdl_renderer.cpp) is the one Painter; the frame pass, clipping, repaint bookkeeping
// and budgets stay there. A facet's record and paint hooks (platform/scene/facet.h) get one.

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/render/repaint.h"
#include "platform/scene/geometry.h"
#include "platform/scene/view.h"

namespace quillo {

struct Picture;
class LivePicture;

inline const Color kInk = Color::hex(0x22223B);
inline const Color kBrand = Color::hex(0x1F3A93);
inline const Color kSunflower = Color::hex(0xFFC93C);
inline const Color kFieldBorder = Color::hex(0xC8CAD4);
inline const Color kPlaceholder = Color::hex(0x6B6E80);  // 5 : 1 on the white field
inline const Color kHighlight = Color::hex(0xE8EEFB);

inline constexpr float kPi = 3.14159265358979f;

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

// Effects on one view, inside its transform.
struct Fx {
  Affine local;
  bool any = false;
  float glow = 0;  // 0..1
};

// One view as it is drawn: its transform with effects (m), without them (base, which picks
// pixel sizes, so an animated scale does not re-render text each frame), its box, the drawing
// state and its effects.
struct PaintArgs {
  Affine m, base;
  LRect box;
  Ctx ctx;
  Fx fx;
  bool text_shown = false;  // a facet of the view shows its text its own way (a field)
};

inline SDL_Color sdl_color(Color c, const Ctx& ctx, float extra_alpha = 1) {
  auto ch = [&](uint8_t v) { return static_cast<uint8_t>(std::clamp(std::lround(v * ctx.rgb), 0L, 255L)); };
  const long a = std::lround(static_cast<float>(c.a) * ctx.alpha * extra_alpha);
  return {ch(c.r), ch(c.g), ch(c.b), static_cast<uint8_t>(std::clamp(a, 0L, 255L))};
}

// Pixel coordinates from floats that may be huge or not numbers (bad layouts never crash).
inline int px(float v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -1e6f, 1e6f)));
}
inline int px_floor(float v) { return v == v ? static_cast<int>(std::floor(std::clamp(v, -1e6f, 1e6f))) : 0; }
inline int px_ceil(float v) { return v == v ? static_cast<int>(std::ceil(std::clamp(v, -1e6f, 1e6f))) : 0; }

inline bool axis_aligned(const Affine& m) {
  const float eps = 1e-4f * (std::fabs(m.a) + std::fabs(m.d) + 1e-6f);
  return std::fabs(m.b) <= eps && std::fabs(m.c) <= eps && m.a > 0 && m.d > 0;
}

constexpr int kMaxCornerPx = 512;  // bigger rounded corners are drawn with this radius

// The pixels an opaque axis-aligned panel (R snapped, corner radius and border width in local
// units, as Painter::panel draws it) surely covers: the two bands between its round corners,
// inside the border. Empty rects when it covers none.
inline std::array<SDL_Rect, 2> panel_solid(const SDL_Rect& snapped, const Affine& m, float radius, float border_w) {
  const float k = std::min(m.a, m.d);
  SDL_Rect R = snapped;
  int r = px(radius * k);
  if (border_w > 0) {
    const int bw = std::max(1, px(border_w * k));
    R = {R.x + bw, R.y + bw, R.w - 2 * bw, R.h - 2 * bw};
    r = std::max(0, r - bw);
  }
  if (R.w <= 0 || R.h <= 0) return {};
  r = std::clamp(r, 0, std::min({R.w / 2, R.h / 2, kMaxCornerPx}));
  return {SDL_Rect{R.x, R.y + r, R.w, R.h - 2 * r}, SDL_Rect{R.x + r, R.y, R.w - 2 * r, R.h}};
}

// The corner radius of an image's box (a circle is all corner).
inline float corner(const ImageFacet& im, const LRect& r) {
  const float half = std::min(r.w(), r.h()) * 0.5f;
  return im.circle ? half : std::clamp(im.radius, 0.f, half);
}

struct CachedTex {
  SDL_Texture* tex = nullptr;
  int w = 0, h = 0;
  size_t bytes = 0;
  int line_h = 0;
  SDL_Surface* surface = nullptr;  // emoji keep their pixels (ARGB8888) for scaled copies
  std::string key;                 // names the pixels in the scaled-copy cache
  bool opaque = false;             // every pixel opaque: may be copied without blending
  bool solid_inside = false;       // opaque but for its rounded corners
};

// A picture drawn at one pixel size and shape.
struct PictureKey {
  uint64_t id = 0;
  int w = 0, h = 0;
  int radius = 0;  // corner radius in pixels, cut into the copy
  SDL_Rect crop{};
  bool operator==(const PictureKey& o) const {
    return id == o.id && w == o.w && h == o.h && radius == o.radius && crop.x == o.crop.x && crop.y == o.crop.y &&
           crop.w == o.crop.w && crop.h == o.crop.h;
  }
};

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

inline TextStyle style_of(const TextFacet& t) {
  TextStyle st;
  st.size = t.size, st.color = t.color, st.bold = t.bold, st.align = t.align, st.valign = t.valign;
  st.wrap = t.wrap, st.fit = t.fit;
  return st;
}

class Painter {
 public:
  virtual ~Painter() = default;

  // ---- where
  // True while the frame is being planned (record hooks run): nothing is drawn.
  virtual bool measuring() const = 0;
  virtual SDL_Renderer* renderer() const = 0;
  // Plain rectangles and opaque copies go straight into a software surface.
  virtual bool writes_direct() const = 0;
  virtual Vec2 screen() const = 0;  // pixels
  // The part of the screen being painted now, inside the current clip.
  virtual SDL_Rect visible_area() const = 0;
  virtual SDL_FPoint to_sdl(Vec2 p) const = 0;  // y up → SDL's y down
  // A local rect on screen, snapped to pixels (axis-aligned transforms).
  virtual SDL_Rect snap(const Affine& m, const LRect& r) const = 0;
  // Axis-aligned bounds of a local rect on screen.
  virtual SDL_Rect bounds(const Affine& m, const LRect& r) const = 0;
  virtual void log_once(const std::string& line) = 0;

  // ---- shapes
  virtual void fill_px(const SDL_Rect& r, SDL_Color c) = 0;
  // A rounded box with an optional border, for any transform.
  virtual void panel(const Affine& m, const LRect& r, float radius, SDL_Color fill, SDL_Color border, float border_w) = 0;
  // `covered`: an opaque panel is drawn over the box, so the shadow's middle is not needed.
  // `over`: screen rects opaque paint fills right after (panel_solid), left out of the shadow.
  virtual void shadow(const Affine& m, const LRect& r, float radius, float alpha, bool covered,
                      std::span<const SDL_Rect> over = {}) = 0;
  // What shows where a picture cannot.
  virtual void placeholder(const Affine& m, const LRect& r, const Ctx& ctx) = 0;
  // A small convex polygon in SDL's pixels (y down), one colour, blended: a piece of confetti.
  virtual void convex_px(const SDL_FPoint* pts, int n, SDL_Color c) = 0;

  // ---- text: drawn in a local box; returns the local rect it took (empty when nothing was drawn)
  virtual LRect text(const std::string& s, const TextStyle& st, const Affine& m, const Affine& base, const LRect& box,
                     const Ctx& ctx) = 0;

  // ---- pictures and textures
  // `src` of a texture onto a local rect; rounded corners (radius > 0) go through a fan.
  virtual void draw_texture(const CachedTex& t, SDL_Rect src, const Affine& m, const LRect& dst, float radius, SDL_Color c) = 0;
  virtual const CachedTex* emoji_texture(const std::string& e) = 0;
  // A copy of a texture with pixels (emoji) at a drawn size; nullptr when it cannot be made.
  virtual const CachedTex* scaled(const CachedTex& t, int w, int h) = 0;
  // A packaged picture by name, decoded once and shared; nullptr when missing.
  virtual std::shared_ptr<const Picture> packaged_picture(const std::string& name) = 0;
  // The number a picture is told apart by in the caches.
  virtual uint64_t source_id(const std::shared_ptr<const void>& p) = 0;
  // A picture at its drawn size and shape (made beforehand when planned), or whole.
  virtual const CachedTex* drawn_copy(uint64_t id, const Picture& p, SDL_Rect crop, int w, int h, int radius) = 0;
  virtual const CachedTex* whole_picture(uint64_t id, const Picture& p) = 0;
  virtual const CachedTex* live_texture(const std::shared_ptr<LivePicture>& lp) = 0;
  // A drawn-size copy 1:1 at R, leaving out what opaque views drawn later cover.
  virtual void copy_unhidden(const View& v, const CachedTex& t, const SDL_Rect& R, int radius) = 0;
  // A live picture's rows straight onto the software surface; false when it cannot be.
  virtual bool copy_live_direct(const LivePicture& lp, const SDL_Rect& src, const SDL_Rect& d) = 0;
  // An opaque, untinted live picture in `d` with round corners of `radius` pixels, without a
  // fan: copied square, the corners laid back from what lay under them. False when it cannot be.
  virtual bool copy_live_rounded(const std::shared_ptr<LivePicture>&, const SDL_Rect& /*src*/, const SDL_Rect& /*d*/,
                                 int /*radius*/) {
    return false;
  }
  // The parts of R no opaque view drawn after `v` covers.
  virtual const std::vector<SDL_Rect>& uncovered(const View& v, const SDL_Rect& R) = 0;

  // ---- planning (record hooks)
  // What the view will paint: everything that changes its pixels goes in.
  virtual Hasher& hash() = 0;
  // Paint reaching past the view's box (text that overflows).
  virtual void extend_area(const SDL_Rect& r) = 0;
  // The view takes part in covering: opaque views drawn after it hide parts of it.
  virtual void take_part_in_covering(const View& v) = 0;
  // A picture drawn 1:1 from a drawn-size copy; copies a frame lacks are made together.
  virtual void plan_copy(const View& v, const PictureKey& key, std::shared_ptr<const Picture> pic, const SDL_Rect& R,
                         bool solid) = 0;
  // An opaque rectangle this view paints, hiding what lies under it.
  virtual void add_solid(const SDL_Rect& r) = 0;
  // A small part of what paints on top, told apart from the rest (one piece of confetti): only
  // where such pieces were and are is painted again, not the box around all of them.
  virtual void add_piece(const SDL_Rect& /*r*/, uint64_t /*what*/) {}
};

// The white box of a text field (dropdown, input), or only its border over a view's own image.
inline void field_background(Painter& p, const View& v, const Affine& m, const LRect& box, const Ctx& ctx, Color border,
                             float border_w) {
  if (!v.image) p.panel(m, box, std::min(24.f, box.h() * 0.5f), sdl_color(Color::hex(0xFFFFFF), ctx), sdl_color(border, ctx), border_w);
  else if (border_w > 0) p.panel(m, box, corner(*v.image, box), {0, 0, 0, 0}, sdl_color(border, ctx), border_w);
}

}  // namespace quillo
