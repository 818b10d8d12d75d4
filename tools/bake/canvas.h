#pragma once
// A small drawing surface for the baked pictures: straight 8-bit RGBA kept as floats with
// premultiplied alpha, rows from the top. Shapes are drawn from signed distances, so every edge
// is smooth and every run gives the same pixels.

#include <cstdint>
#include <vector>

#include "platform/picture/picture.h"

namespace quillo::bake {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;  // straight (not premultiplied), 0..1
  static Rgba hex(uint32_t rgb, float alpha = 1.0f);
  Rgba lighter(float t) const;  // towards white by t
  Rgba darker(float t) const;   // towards black by t
};

// Parses "#RRGGBB"; false when the text is not such a colour.
bool parse_hex_colour(const std::string& text, Rgba& out);

struct Point {
  float x = 0, y = 0;
};

class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return w_; }
  int height() const { return h_; }

  // Rounded rectangle; with `top`/`bottom` a vertical gradient between the two colours.
  void rounded_rect(float x0, float y0, float x1, float y1, float radius, Rgba top, Rgba bottom);
  void rounded_rect(float x0, float y0, float x1, float y1, float radius, Rgba c) {
    rounded_rect(x0, y0, x1, y1, radius, c, c);
  }
  void circle(float cx, float cy, float r, Rgba c);
  void ring(float cx, float cy, float r, float thickness, Rgba c);
  void ellipse(float cx, float cy, float rx, float ry, Rgba c);
  // A closed polygon (points in order); even-odd fill.
  void polygon(const std::vector<Point>& pts, Rgba c);
  // A polygon's outline of the given thickness.
  void polygon_outline(const std::vector<Point>& pts, float thickness, Rgba c);

  // Draws `src` (straight RGBA, rows from the top) scaled to dw × dh at (x, y), with a tint
  // multiplier and an overall opacity. Scaling is Catmull-Rom on premultiplied colour.
  void image(const std::vector<uint8_t>& src, int sw, int sh, float x, float y, float dw, float dh,
             float opacity = 1.0f);
  // The soft shadow of an image: its alpha, blurred, in `colour`, offset by (dx, dy).
  void image_shadow(const std::vector<uint8_t>& src, int sw, int sh, float x, float y, float dw, float dh,
                    float dx, float dy, int blur, Rgba colour);

  // The finished picture, in the project's form (row 0 at the bottom), 8-bit straight alpha.
  Picture picture() const;

 private:
  // Composites colour c over pixel (x, y) with coverage `cover` (0..1).
  void blend(int x, int y, Rgba c, float cover);
  template <class Dist>
  void fill_sdf(float x0, float y0, float x1, float y1, Dist dist, Rgba top, Rgba bottom, float gy0, float gy1);
  // Resamples an image to dw × dh premultiplied floats (4 per pixel).
  static std::vector<float> scaled(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh);

  int w_, h_;
  std::vector<float> px_;  // premultiplied r, g, b, a
};

}  // namespace quillo::bake
