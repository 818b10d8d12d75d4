/*
 * Draws shapes, scaled images and soft shadows on one cairo surface and reads the result back as a
 * Picture. Images come in with straight alpha; premultiplied() puts them into cairo's form, and
 * picture() undoes that and flips the rows. Drawing calls paint over what earlier ones left, so
 * their order is the order of the layers. For a shadow to lie behind its image, image_shadow() has
 * to be called before image().
 */
#include "tools/bake/canvas.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

namespace quillo::bake {

namespace {

constexpr double kPi = std::numbers::pi;

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

// cairo keeps colour premultiplied, one native-endian 32-bit word a pixel.
Surface premultiplied(const std::vector<uint8_t>& src, int sw, int sh) {
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh));
  cairo_surface_flush(s.get());
  uint8_t* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  // Too few source bytes leave the new surface blank instead of reading past the end of `src`.
  if (!data || src.size() < static_cast<size_t>(sw) * static_cast<size_t>(sh) * 4) return s;
  for (int y = 0; y < sh; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < sw; ++x) {
      const uint8_t* p = &src[(static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x)) * 4];
      const uint32_t a = p[3];
      // Adding 127 rounds to the nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
      row[x] = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
    }
  }
  // Tells cairo that the pixels were changed behind its back.
  cairo_surface_mark_dirty(s.get());
  return s;
}

// Paints `src` scaled to w × h at (x, y) of `cr`; edge pixels reach to the edge of the box.
void paint_scaled(cairo_t* cr, cairo_surface_t* src, int sw, int sh, int x, int y, int w, int h, double opacity) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  // The padding below reaches without limit, so without this clip the paint would cover the whole
  // target.
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, static_cast<double>(w) / sw, static_cast<double>(h) / sh);
  // Set after the translate and scale, because cairo ties a source to the transform in force at
  // this moment.
  cairo_set_source_surface(cr, src, 0, 0);
  // Without it the filter would mix the border pixels with transparent ones and leave a faint rim.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, opacity);
  cairo_restore(cr);
}

// Three box blurs of radius `r` along rows and columns: close to a Gaussian. cairo has no
// blur of its own.
void blur_alpha(cairo_surface_t* mask, int r) {
  if (r <= 0) return;
  cairo_surface_flush(mask);
  uint8_t* data = cairo_image_surface_get_data(mask);
  const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  if (!data) return;
  // Floats keep the passes from adding up rounding losses; bytes return only at the end.
  std::vector<float> a(static_cast<size_t>(w) * static_cast<size_t>(h)), tmp(a.size());
  auto at = [w](int x, int y) { return static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) a[at(x, y)] = data[static_cast<ptrdiff_t>(y) * stride + x] / 255.0f;
  const float n = static_cast<float>(2 * r + 1);
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float acc = 0;
        // Past the edge the border pixel is repeated, so the sum has 2r + 1 samples everywhere and
        // dividing by `n` stays right; r = 2 gives 5.
        for (int k = -r; k <= r; ++k) acc += a[at(std::clamp(x + k, 0, w - 1), y)];
        tmp[at(x, y)] = acc / n;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float acc = 0;
        // Reads the result of the row pass, which therefore has to be complete for the whole mask
        // first.
        for (int k = -r; k <= r; ++k) acc += tmp[at(x, std::clamp(y + k, 0, h - 1))];
        a[at(x, y)] = acc / n;
      }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      data[static_cast<ptrdiff_t>(y) * stride + x] = static_cast<uint8_t>(std::lround(std::clamp(a[at(x, y)], 0.0f, 1.0f) * 255.0f));
  cairo_surface_mark_dirty(mask);
}

// Needs at least one point; both callers check the count before.
void trace(cairo_t* cr, const std::vector<Point>& pts) {
  cairo_new_path(cr);
  cairo_move_to(cr, pts[0].x, pts[0].y);
  for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
  cairo_close_path(cr);
}

}  // namespace

// For example 0xFF8000 gives r = 1, g = 128 / 255 (about 0.5) and b = 0.
Rgba Rgba::hex(uint32_t rgb, float alpha) {
  return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
          static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}

bool parse_hex_colour(const std::string& text, Rgba& out) {
  if (text.size() != 7 || text[0] != '#') return false;
  // Checked digit by digit because strtoul alone would also take a sign or leading spaces. `out`
  // stays untouched on failure.
  for (size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  out = Rgba::hex(static_cast<uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 16)));
  return true;
}

std::string drawing_libraries() {
  return std::string("cairo ") + cairo_version_string() + " pixman " + pixman_version_string();
}

// The context is made from the surface, so surface_ has to stay declared before cr_ in the class:
// members are initialised in that order.
Canvas::Canvas(int width, int height)
    : w_(width), h_(height), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Canvas::set_colour(Rgba c) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a); }

void Canvas::rounded_rect(float x0, float y0, float x1, float y1, float radius, Rgba c) {
  // The radius is held to half the shorter side, so the corners never overlap: a 100 × 40 box
  // asked for 30 gets 20.
  const double r = std::min({static_cast<double>(radius), (x1 - x0) / 2.0, (y1 - y0) / 2.0});
  cairo_new_path(cr_);
  if (r <= 0) {
    cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
  } else {
    // cairo_arc joins each arc to the one before with a straight line, which draws the sides; the
    // corners run clockwise from the top right.
    cairo_arc(cr_, x1 - r, y0 + r, r, -kPi / 2, 0);
    cairo_arc(cr_, x1 - r, y1 - r, r, 0, kPi / 2);
    cairo_arc(cr_, x0 + r, y1 - r, r, kPi / 2, kPi);
    cairo_arc(cr_, x0 + r, y0 + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr_);
  }
  set_colour(c);
  cairo_fill(cr_);
}

void Canvas::circle(float cx, float cy, float r, Rgba c) {
  cairo_new_path(cr_);
  cairo_arc(cr_, cx, cy, r, 0, 2 * kPi);
  set_colour(c);
  cairo_fill(cr_);
}

// The stroke lies half on each side of the radius: r = 50 with thickness 10 covers 45 to 55.
void Canvas::ring(float cx, float cy, float r, float thickness, Rgba c) {
  cairo_new_path(cr_);
  cairo_arc(cr_, cx, cy, r, 0, 2 * kPi);
  cairo_set_line_width(cr_, thickness);
  set_colour(c);
  cairo_stroke(cr_);
}

void Canvas::ellipse(float cx, float cy, float rx, float ry, Rgba c) {
  cairo_new_path(cr_);
  cairo_save(cr_);
  cairo_translate(cr_, cx, cy);
  // Neither radius may be 0, as cairo puts the context into an error state on such a scale. The
  // restore undoes the scale but keeps the path.
  cairo_scale(cr_, rx, ry);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr_);
  set_colour(c);
  cairo_fill(cr_);
}

void Canvas::polygon(const std::vector<Point>& pts, Rgba c) {
  if (pts.size() < 3) return;
  trace(cr_, pts);
  // Stays set on the context for later fills; shapes whose outline does not cross itself look the
  // same under either rule.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  set_colour(c);
  cairo_fill(cr_);
}

void Canvas::polygon_outline(const std::vector<Point>& pts, float thickness, Rgba c) {
  if (pts.size() < 2) return;
  trace(cr_, pts);
  cairo_set_line_width(cr_, thickness);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  set_colour(c);
  cairo_stroke(cr_);
}

void Canvas::image(const std::vector<uint8_t>& src, int sw, int sh, float x, float y, float dw, float dh,
                   float opacity) {
  if (sw <= 0 || sh <= 0) return;
  // At least one pixel, so a width of 0.3 gives 1 and the scale never becomes 0.
  const int w = std::max(1, static_cast<int>(std::lround(dw)));
  const int h = std::max(1, static_cast<int>(std::lround(dh)));
  const Surface s = premultiplied(src, sw, sh);
  paint_scaled(cr_, s.get(), sw, sh, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), w, h, opacity);
}

void Canvas::image_shadow(const std::vector<uint8_t>& src, int sw, int sh, float x, float y, float dw, float dh,
                          float dx, float dy, int blur, Rgba colour) {
  if (sw <= 0 || sh <= 0) return;
  const int w = std::max(1, static_cast<int>(std::lround(dw)));
  const int h = std::max(1, static_cast<int>(std::lround(dh)));
  // The image's alpha on a field with room for the blur to spread.
  const int pad = std::max(0, blur) * 3;
  // Each of the three blur passes spreads alpha by at most `blur` pixels, so a blur of 4 reaches
  // 12, the pad on each side. A 100 × 50 image gets a 124 × 74 mask.
  const Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, w + 2 * pad, h + 2 * pad));
  {
    const Surface s = premultiplied(src, sw, sh);
    cairo_t* m = cairo_create(mask.get());
    // Painted at full opacity, as the strength of the shadow comes from the alpha of `colour`
    // below.
    paint_scaled(m, s.get(), sw, sh, pad, pad, w, h, 1.0);
    cairo_destroy(m);
  }
  blur_alpha(mask.get(), blur);
  set_colour(colour);
  // Taking the pad off again puts the image's own area at the offset: x = 20, dx = 3 and pad = 12
  // place the mask at 11.
  cairo_mask_surface(cr_, mask.get(), static_cast<double>(std::lround(x + dx) - pad),
                     static_cast<double>(std::lround(y + dy) - pad));
}

Picture Canvas::picture() const {
  // Finishes any pending drawing before the pixels are read directly.
  cairo_surface_flush(surface_);
  const uint8_t* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  Picture p;
  p.width = w_;
  p.height = h_;
  p.rgba.assign(static_cast<size_t>(w_) * static_cast<size_t>(h_) * 4, 0);
  if (!data) return p;
  for (int y = 0; y < h_; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    const int row = h_ - 1 - y;  // the project's pictures keep row 0 at the bottom
    uint8_t* o = &p.rgba[static_cast<size_t>(row) * static_cast<size_t>(w_) * 4];
    for (int x = 0; x < w_; ++x, o += 4) {
      const uint32_t v = in[x], a = v >> 24;
      // Fully transparent pixels stay all zero, which also keeps the division below from dividing
      // by 0.
      if (a == 0) continue;
      // Undoes the premultiplying with rounding: 100 at alpha 128 gives (25500 + 64) / 128 = 199.
      // The cap keeps the result within a byte.
      auto straight = [a](uint32_t c) { return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
      o[0] = straight((v >> 16) & 0xFF);
      o[1] = straight((v >> 8) & 0xFF);
      o[2] = straight(v & 0xFF);
      o[3] = static_cast<uint8_t>(a);
    }
  }
  return p;
}

}  // namespace quillo::bake
