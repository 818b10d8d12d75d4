/*
 * Plain value arithmetic for points, boxes, colours and 2D transforms, with no shared state.
 * Affine carries points between spaces: a product applies its right factor first, and inverse()
 * leads back.
 */
#pragma once
// Small value types shared by the engine, the layout and the renderer.

#include <cmath>
#include <cstdint>

namespace quillo {

struct Vec2 {
  float x = 0, y = 0;
  Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  Vec2 operator*(float s) const { return {x * s, y * s}; }
  bool operator==(const Vec2&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

struct Color {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  bool operator==(const Color&) const = default;
  // The casts keep the low byte of each shift, so bits above 24 are dropped: 0x12FF8000 gives 255,
  // 128, 0.
  static Color hex(uint32_t rgb, uint8_t alpha = 255) {
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), alpha};
  }
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // x, y: bottom-left corner
  // Edges count as inside, so a point on the border of two touching boxes is in both.
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Rect intersect(const Rect& o) const {
    const float l = std::fmax(x, o.x), b = std::fmax(y, o.y);
    const float r = std::fmin(x + w, o.x + o.w), t = std::fmin(y + h, o.y + o.h);
    // Boxes that miss each other get size zero, not negative: x 0..10 against 20..30 gives l 20, r
    // 10, w 0.
    return {l, b, std::fmax(0.f, r - l), std::fmax(0.f, t - b)};
  }
};

// 2D affine map: p' = (a c; b d) p + (tx, ty).
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine operator*(const Affine& o) const {  // this ∘ o
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  Affine inverse() const {
    const float det = a * d - b * c;
    // A map that flattens the plane has no inverse; the identity is returned, with no sign of
    // failure to the caller.
    if (std::fabs(det) < 1e-12f) return {};
    const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The offset is undone through the inverted matrix: scale 2 with tx 10 inverts to scale 0.5
    // with tx -5, so 16 returns to 3.
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  }
  static Affine translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static Affine scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine rotate_deg(float deg) {
    const float r = deg * 3.14159265358979f / 180.f;
    const float cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
  }
  // Uniform scale factor along x (for text and radii).
  float scale_x() const { return std::sqrt(a * a + b * b); }
  float scale_y() const { return std::sqrt(c * c + d * d); }
  float rotation_deg() const { return std::atan2(b, a) * 180.f / 3.14159265358979f; }
};

}  // namespace quillo
