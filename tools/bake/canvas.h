#pragma once
// The drawing surface of the baked pictures: a cairo image surface, rows from the top. cairo
// draws every shape with smooth edges, and a run draws the same pixels every time.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture/picture.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace quillo::bake {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;  // straight (not premultiplied), 0..1
  static Rgba hex(uint32_t rgb, float alpha = 1.0f);
};

// Parses "#RRGGBB"; false when the text is not such a colour.
bool parse_hex_colour(const std::string& text, Rgba& out);

struct Point {
  float x = 0, y = 0;
};

// The versions of the libraries that draw: a new one may draw other pixels, so it is in the
// stamps of the baked pictures.
std::string drawing_libraries();

class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  int width() const { return w_; }
  int height() const { return h_; }

  void rounded_rect(float x0, float y0, float x1, float y1, float radius, Rgba c);
  void circle(float cx, float cy, float r, Rgba c);
  void ring(float cx, float cy, float r, float thickness, Rgba c);
  void ellipse(float cx, float cy, float rx, float ry, Rgba c);
  // A closed polygon (points in order); even-odd fill.
  void polygon(const std::vector<Point>& pts, Rgba c);
  // A polygon's outline of the given thickness, with round corners.
  void polygon_outline(const std::vector<Point>& pts, float thickness, Rgba c);

  // Draws `src` (straight RGBA, rows from the top) scaled to dw × dh at (x, y), both rounded to
  // whole pixels, with an overall opacity.
  void image(const std::vector<uint8_t>& src, int sw, int sh, float x, float y, float dw, float dh,
             float opacity = 1.0f);
  // The soft shadow of an image: its alpha, blurred, in `colour`, offset by (dx, dy).
  void image_shadow(const std::vector<uint8_t>& src, int sw, int sh, float x, float y, float dw, float dh,
                    float dx, float dy, int blur, Rgba colour);

  // The finished picture, in the project's form (row 0 at the bottom), 8-bit straight alpha.
  Picture picture() const;

 private:
  void set_colour(Rgba c);

  int w_, h_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace quillo::bake
