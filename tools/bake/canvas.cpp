#include "tools/bake/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace quillo::bake {

namespace {

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Coverage of a pixel whose centre lies `d` pixels outside a shape's edge (negative inside).
float coverage(float d) { return clamp01(0.5f - d); }

float catmull_rom(float x) {
  x = std::fabs(x);
  if (x < 1) return 1.5f * x * x * x - 2.5f * x * x + 1.0f;
  if (x < 2) return -0.5f * x * x * x + 2.5f * x * x - 4.0f * x + 2.0f;
  return 0;
}

// Distance from p to the segment a-b.
float segment_distance(Point p, Point a, Point b) {
  const float vx = b.x - a.x, vy = b.y - a.y;
  const float wx = p.x - a.x, wy = p.y - a.y;
  const float len2 = vx * vx + vy * vy;
  float t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0;
  t = clamp01(t);
  const float dx = wx - t * vx, dy = wy - t * vy;
  return std::sqrt(dx * dx + dy * dy);
}

bool inside_polygon(Point p, const std::vector<Point>& pts) {
  bool in = false;
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const Point a = pts[i], b = pts[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// Distance from p to the nearest edge of the closed polygon pts.
float edge_distance(Point p, const std::vector<Point>& pts) {
  float m = 1e9f;
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) m = std::min(m, segment_distance(p, pts[j], pts[i]));
  return m;
}

struct Box {
  float x0, y0, x1, y1;
};

Box bounds_of(const std::vector<Point>& pts) {
  Box b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const Point& p : pts) b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
  return b;
}

// Weights of a one-dimensional resampling from `src` samples to `dst` samples.
struct Taps {
  std::vector<int> first;
  std::vector<std::vector<float>> w;
};

Taps taps(int src, int dst) {
  Taps t;
  const float scale = static_cast<float>(src) / static_cast<float>(dst);
  const float support = scale > 1 ? 2.0f * scale : 2.0f;
  const float stretch = scale > 1 ? scale : 1.0f;
  t.first.resize(static_cast<size_t>(dst));
  t.w.resize(static_cast<size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    const float centre = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
    const int lo = static_cast<int>(std::floor(centre - support)) + 1;
    const int hi = static_cast<int>(std::floor(centre + support));
    std::vector<float> w;
    float sum = 0;
    for (int k = lo; k <= hi; ++k) {
      const float v = catmull_rom((static_cast<float>(k) - centre) / stretch);
      w.push_back(v);
      sum += v;
    }
    for (float& v : w) v /= (sum != 0 ? sum : 1.0f);
    t.first[static_cast<size_t>(i)] = lo;
    t.w[static_cast<size_t>(i)] = std::move(w);
  }
  return t;
}

}  // namespace

Rgba Rgba::hex(uint32_t rgb, float alpha) {
  return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
          static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}

Rgba Rgba::lighter(float t) const { return {r + (1 - r) * t, g + (1 - g) * t, b + (1 - b) * t, a}; }
Rgba Rgba::darker(float t) const { return {r * (1 - t), g * (1 - t), b * (1 - t), a}; }

bool parse_hex_colour(const std::string& text, Rgba& out) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  out = Rgba::hex(static_cast<uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 16)));
  return true;
}

Canvas::Canvas(int width, int height) : w_(width), h_(height), px_(static_cast<size_t>(width * height) * 4, 0.0f) {}

void Canvas::blend(int x, int y, Rgba c, float cover) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  const float a = c.a * cover;
  if (a <= 0) return;
  float* p = &px_[(static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)) * 4];
  p[0] = c.r * a + p[0] * (1 - a);
  p[1] = c.g * a + p[1] * (1 - a);
  p[2] = c.b * a + p[2] * (1 - a);
  p[3] = a + p[3] * (1 - a);
}

template <class Dist>
void Canvas::fill_sdf(float x0, float y0, float x1, float y1, Dist dist, Rgba top, Rgba bottom, float gy0,
                      float gy1) {
  const int xa = std::max(0, static_cast<int>(std::floor(x0)) - 1);
  const int ya = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  const int xb = std::min(w_ - 1, static_cast<int>(std::ceil(x1)) + 1);
  const int yb = std::min(h_ - 1, static_cast<int>(std::ceil(y1)) + 1);
  for (int y = ya; y <= yb; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    const float t = gy1 > gy0 ? clamp01((py - gy0) / (gy1 - gy0)) : 0.0f;
    const Rgba c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t,
                 top.a + (bottom.a - top.a) * t};
    for (int x = xa; x <= xb; ++x) {
      const float cov = coverage(dist(static_cast<float>(x) + 0.5f, py));
      if (cov > 0) blend(x, y, c, cov);
    }
  }
}

void Canvas::rounded_rect(float x0, float y0, float x1, float y1, float radius, Rgba top, Rgba bottom) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const float hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
  radius = std::min({radius, hx, hy});
  auto d = [=](float x, float y) {
    const float qx = std::fabs(x - cx) - hx + radius;
    const float qy = std::fabs(y - cy) - hy + radius;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
  };
  fill_sdf(x0, y0, x1, y1, d, top, bottom, y0, y1);
}

void Canvas::circle(float cx, float cy, float r, Rgba c) {
  auto d = [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
  fill_sdf(cx - r, cy - r, cx + r, cy + r, d, c, c, 0, 0);
}

void Canvas::ring(float cx, float cy, float r, float thickness, Rgba c) {
  auto d = [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - thickness / 2; };
  const float o = r + thickness;
  fill_sdf(cx - o, cy - o, cx + o, cy + o, d, c, c, 0, 0);
}

void Canvas::ellipse(float cx, float cy, float rx, float ry, Rgba c) {
  // Distance estimate: the implicit function over its gradient; exact enough for a smooth edge.
  auto d = [=](float x, float y) {
    const float u = (x - cx) / rx, v = (y - cy) / ry;
    const float f = std::sqrt(u * u + v * v);
    if (f == 0) return -std::min(rx, ry);
    const float gx = u / (f * rx), gy = v / (f * ry);
    return (f - 1) / std::sqrt(gx * gx + gy * gy);
  };
  fill_sdf(cx - rx, cy - ry, cx + rx, cy + ry, d, c, c, 0, 0);
}

void Canvas::polygon(const std::vector<Point>& pts, Rgba c) {
  if (pts.size() < 3) return;
  const Box b = bounds_of(pts);
  auto d = [&](float x, float y) {
    const float m = edge_distance({x, y}, pts);
    return inside_polygon({x, y}, pts) ? -m : m;
  };
  fill_sdf(b.x0, b.y0, b.x1, b.y1, d, c, c, 0, 0);
}

void Canvas::polygon_outline(const std::vector<Point>& pts, float thickness, Rgba c) {
  if (pts.size() < 2) return;
  const Box b = bounds_of(pts);
  auto d = [&](float x, float y) { return edge_distance({x, y}, pts) - thickness / 2; };
  fill_sdf(b.x0 - thickness, b.y0 - thickness, b.x1 + thickness, b.y1 + thickness, d, c, c, 0, 0);
}

std::vector<float> Canvas::scaled(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh) {
  // Premultiply, then resample rows and columns.
  std::vector<float> pre(static_cast<size_t>(sw * sh) * 4);
  for (size_t i = 0; i < static_cast<size_t>(sw * sh); ++i) {
    const float a = static_cast<float>(src[i * 4 + 3]) / 255.0f;
    for (int k = 0; k < 3; ++k) pre[i * 4 + static_cast<size_t>(k)] = static_cast<float>(src[i * 4 + static_cast<size_t>(k)]) / 255.0f * a;
    pre[i * 4 + 3] = a;
  }
  const Taps tx = taps(sw, dw), ty = taps(sh, dh);
  std::vector<float> mid(static_cast<size_t>(dw * sh) * 4, 0.0f);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < dw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const auto& w = tx.w[static_cast<size_t>(x)];
      for (size_t k = 0; k < w.size(); ++k) {
        const int sx = std::clamp(tx.first[static_cast<size_t>(x)] + static_cast<int>(k), 0, sw - 1);
        const float* s = &pre[(static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(sx)) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += s[c] * w[k];
      }
      float* m = &mid[(static_cast<size_t>(y) * static_cast<size_t>(dw) + static_cast<size_t>(x)) * 4];
      for (int c = 0; c < 4; ++c) m[c] = acc[c];
    }
  std::vector<float> out(static_cast<size_t>(dw * dh) * 4, 0.0f);
  for (int y = 0; y < dh; ++y) {
    const auto& w = ty.w[static_cast<size_t>(y)];
    for (int x = 0; x < dw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < w.size(); ++k) {
        const int sy = std::clamp(ty.first[static_cast<size_t>(y)] + static_cast<int>(k), 0, sh - 1);
        const float* s = &mid[(static_cast<size_t>(sy) * static_cast<size_t>(dw) + static_cast<size_t>(x)) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += s[c] * w[k];
      }
      float* o = &out[(static_cast<size_t>(y) * static_cast<size_t>(dw) + static_cast<size_t>(x)) * 4];
      // The filter rings a little past the edges: keep premultiplied colour within its alpha.
      o[3] = clamp01(acc[3]);
      for (int c = 0; c < 3; ++c) o[c] = std::clamp(acc[c], 0.0f, o[3]);
    }
  }
  return out;
}

void Canvas::image(const std::vector<uint8_t>& src, int sw, int sh, float x, float y, float dw, float dh,
                   float opacity) {
  const int w = std::max(1, static_cast<int>(std::lround(dw)));
  const int h = std::max(1, static_cast<int>(std::lround(dh)));
  const std::vector<float> s = scaled(src, sw, sh, w, h);
  const int ox = static_cast<int>(std::lround(x)), oy = static_cast<int>(std::lround(y));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int px = ox + i, py = oy + j;
      if (px < 0 || py < 0 || px >= w_ || py >= h_) continue;
      const float* q = &s[(static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)) * 4];
      const float a = q[3] * opacity;
      if (a <= 0) continue;
      float* p = &px_[(static_cast<size_t>(py) * static_cast<size_t>(w_) + static_cast<size_t>(px)) * 4];
      for (int c = 0; c < 3; ++c) p[c] = q[c] * opacity + p[c] * (1 - a);
      p[3] = a + p[3] * (1 - a);
    }
}

void Canvas::image_shadow(const std::vector<uint8_t>& src, int sw, int sh, float x, float y, float dw, float dh,
                          float dx, float dy, int blur, Rgba colour) {
  const int w = std::max(1, static_cast<int>(std::lround(dw)));
  const int h = std::max(1, static_cast<int>(std::lround(dh)));
  const std::vector<float> s = scaled(src, sw, sh, w, h);
  // Alpha on a padded field, box-blurred three times (close to a Gaussian).
  const int pad = blur * 3;
  const int fw = w + 2 * pad, fh = h + 2 * pad;
  std::vector<float> a(static_cast<size_t>(fw * fh), 0.0f), tmp(a.size());
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      a[static_cast<size_t>((j + pad) * fw + i + pad)] = s[(static_cast<size_t>(j * w + i)) * 4 + 3];
  for (int pass = 0; pass < 3 && blur > 0; ++pass) {
    const float n = static_cast<float>(2 * blur + 1);
    for (int j = 0; j < fh; ++j)
      for (int i = 0; i < fw; ++i) {
        float acc = 0;
        for (int k = -blur; k <= blur; ++k) acc += a[static_cast<size_t>(j * fw + std::clamp(i + k, 0, fw - 1))];
        tmp[static_cast<size_t>(j * fw + i)] = acc / n;
      }
    for (int j = 0; j < fh; ++j)
      for (int i = 0; i < fw; ++i) {
        float acc = 0;
        for (int k = -blur; k <= blur; ++k) acc += tmp[static_cast<size_t>(std::clamp(j + k, 0, fh - 1) * fw + i)];
        a[static_cast<size_t>(j * fw + i)] = acc / n;
      }
  }
  const int ox = static_cast<int>(std::lround(x + dx)) - pad, oy = static_cast<int>(std::lround(y + dy)) - pad;
  for (int j = 0; j < fh; ++j)
    for (int i = 0; i < fw; ++i) blend(ox + i, oy + j, colour, a[static_cast<size_t>(j * fw + i)]);
}

Picture Canvas::picture() const {
  Picture p;
  p.width = w_;
  p.height = h_;
  p.rgba.resize(static_cast<size_t>(w_ * h_) * 4);
  for (int y = 0; y < h_; ++y) {
    const int row = h_ - 1 - y;  // the project's pictures keep row 0 at the bottom
    for (int x = 0; x < w_; ++x) {
      const float* q = &px_[(static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)) * 4];
      uint8_t* o = &p.rgba[(static_cast<size_t>(row) * static_cast<size_t>(w_) + static_cast<size_t>(x)) * 4];
      const float a = clamp01(q[3]);
      o[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
      for (int c = 0; c < 3; ++c) {
        const float v = a > 0 ? clamp01(q[c] / a) : 0.0f;
        o[c] = o[3] ? static_cast<uint8_t>(std::lround(v * 255.0f)) : 0;
      }
    }
  }
  return p;
}

}  // namespace quillo::bake
