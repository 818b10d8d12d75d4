/*
 * Builds coloured triangle meshes from numbers alone. Two shapes carry most of the work: box makes
 * flat faces as grids, and lathe turns a profile into rings, which sphere and capsule use with
 * computed profiles. Larger models append such parts to one mesh, each with its own transform.
 * Colours belong to vertices, so every vertex is added together with its colour. by_name is the
 * way in for scene documents.
 */
#include "platform/world/mesh.h"

#include <algorithm>
#include <cmath>

namespace quillo::mesh {

namespace {
constexpr float kPi = 3.14159265358979f;

// The corners must follow the outline in order, as the quad is cut along a to c into a, b, c and
// a, c, d.
void quad(Mesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}
// Pushes to both lists so they stay equally long, and returns the index that triangles use for the
// new point.
uint32_t vertex(Mesh& m, Vec3 p, Color c) {
  m.positions.push_back(p);
  m.colors.push_back(c);
  return static_cast<uint32_t>(m.positions.size() - 1);
}
Transform at(Vec3 p, Vec3 scale = {1, 1, 1}, Quat r = {}) {
  Transform t;
  t.position = p;
  t.scale = scale;
  t.rotation = r;
  return t;
}
}  // namespace

Mesh box(Vec3 s, Color c) {
  Mesh m;
  const float x = s.x / 2, y = s.y / 2, z = s.z / 2;
  // Each face a grid of small pieces (at most 16 a side): sorted far to near, a big face
  // would otherwise cover what stands on it.
  auto pieces = [](float len) { return std::clamp(static_cast<int>(std::ceil(len / 0.75f)), 1, 16); };
  // For each face u cross v points out of the box, so the pieces all wind the same way seen from
  // outside.
  struct Face {
    Vec3 o, u, v;  // corner and the two edges
  } faces[] = {{{-x, -y, z}, {s.x, 0, 0}, {0, s.y, 0}},  {{x, -y, -z}, {-s.x, 0, 0}, {0, s.y, 0}},
               {{-x, y, z}, {s.x, 0, 0}, {0, 0, -s.z}},  {{-x, -y, -z}, {s.x, 0, 0}, {0, 0, s.z}},
               {{x, -y, z}, {0, 0, -s.z}, {0, s.y, 0}},  {{-x, -y, -z}, {0, 0, s.z}, {0, s.y, 0}}};
  for (const Face& f : faces) {
    // An edge of 3 gives 4 pieces and one of 20 stops at 16. A zero edge still gives 1, which
    // keeps the divisions below valid.
    const int nu = pieces(w3::length(f.u)), nv = pieces(w3::length(f.v));
    const auto base = static_cast<uint32_t>(m.positions.size());
    for (int j = 0; j <= nv; ++j)
      for (int i = 0; i <= nu; ++i)
        vertex(m, w3::add(f.o, w3::add(w3::mul(f.u, static_cast<float>(i) / static_cast<float>(nu)),
                                       w3::mul(f.v, static_cast<float>(j) / static_cast<float>(nv)))), c);
    // A row has one more point than pieces. With 4 pieces a row is 5 points, so point i = 1 in row
    // j = 2 is base + 11.
    const auto row = static_cast<uint32_t>(nu + 1);
    for (uint32_t j = 0; j < static_cast<uint32_t>(nv); ++j)
      for (uint32_t i = 0; i < static_cast<uint32_t>(nu); ++i)
        quad(m, base + j * row + i, base + j * row + i + 1, base + (j + 1) * row + i + 1, base + (j + 1) * row + i);
  }
  return m;
}

// Each profile point becomes a ring of `segments` vertices, stored ring after ring, so vertex s of
// ring k has index k * n + s. ball() relies on this order. Too short a profile or fewer than 3
// segments gives an empty mesh.
Mesh lathe(const std::vector<std::pair<float, float>>& profile, Color c, int segments) {
  Mesh m;
  if (profile.size() < 2 || segments < 3) return m;
  const auto n = static_cast<uint32_t>(segments);
  for (auto [r, h] : profile)
    for (uint32_t s = 0; s < n; ++s) {
      const float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(n);
      vertex(m, {r * std::cos(a), h, r * std::sin(a)}, c);
    }
  // The modulo closes the ring: with 20 segments, vertex 19 joins vertex 0. A ring of radius 0
  // still has all its vertices, at one point, which closes the end of the shape.
  for (uint32_t k = 0; k + 1 < profile.size(); ++k)
    for (uint32_t s = 0; s < n; ++s) quad(m, k * n + s, k * n + (s + 1) % n, (k + 1) * n + (s + 1) % n, (k + 1) * n + s);
  return m;
}

// The profile is a half circle from the bottom pole to the top one, rings + 1 points in all; 12
// rings and 18 segments make 13 * 18 = 234 vertices.
Mesh sphere(float d, Color c, int rings, int segments) {
  std::vector<std::pair<float, float>> p;
  for (int k = 0; k <= rings; ++k) {
    const float a = -kPi / 2 + kPi * static_cast<float>(k) / static_cast<float>(rings);
    p.push_back({d / 2 * std::cos(a), d / 2 * std::sin(a)});
  }
  return lathe(p, c, segments);
}

Mesh capsule(float d, float h, Color c, int segments) {
  // `half` is how far each cap's centre lies from the middle. Diameter 1 and height 1.6 give 0.5
  // and 0.3, so the ends are at -0.8 and 0.8. A height below the diameter gives a sphere, taller
  // than asked.
  const float r = d / 2, half = std::max(0.f, h / 2 - r);
  std::vector<std::pair<float, float>> p;
  for (int k = 0; k <= 6; ++k) {
    const float a = -kPi / 2 + kPi / 2 * static_cast<float>(k) / 6;
    p.push_back({r * std::cos(a), -half + r * std::sin(a)});
  }
  // Starts at full radius, as the lower cap ended, so the step between the two caps forms the
  // straight wall.
  for (int k = 0; k <= 6; ++k) {
    const float a = kPi / 2 * static_cast<float>(k) / 6;
    p.push_back({r * std::cos(a), half + r * std::sin(a)});
  }
  return lathe(p, c, segments);
}

Mesh chess_piece(int kind, Color c) {
  // Profiles from the base up, centred on the origin (about 3 units high).
  std::vector<std::pair<float, float>> p = {{0, -1.5f}, {1.3f, -1.5f}, {1.3f, -1.2f}, {0.9f, -1.0f}};
  // Holds the parts that turning a profile cannot make or that sit on top. They are built around
  // the origin and then appended to a fresh mesh, because append is what applies the move. Left
  // empty, it adds nothing.
  Mesh extra;
  switch (kind) {
    case 0:  // king: tall body and a cross
      p.insert(p.end(), {{0.55f, 0.6f}, {0.9f, 0.8f}, {0.7f, 1.1f}, {0, 1.1f}});
      extra = box({0.25f, 0.8f, 0.25f}, c);
      extra.append(box({0.7f, 0.22f, 0.25f}, c), at({0, 0.1f, 0}));
      {
        Mesh cross;
        // The upright is 0.8 high, so centred at 1.5 it starts at 1.1, just where the body ends.
        cross.append(extra, at({0, 1.5f, 0}));
        extra = cross;
      }
      break;
    case 1:  // queen: crown
      p.insert(p.end(), {{0.5f, 0.6f}, {0.95f, 1.1f}, {0.6f, 1.3f}, {0, 1.3f}});
      extra = sphere(0.4f, c, 6, 8);
      {
        Mesh top;
        top.append(extra, at({0, 1.45f, 0}));
        extra = top;
      }
      break;
    case 2:  // rook: battlement
      // The profile goes out to the rim at 1.3, inwards, then down to 1.1, which leaves a sunken
      // top inside a raised edge.
      p.insert(p.end(), {{0.7f, 0.7f}, {0.95f, 0.8f}, {0.95f, 1.3f}, {0.6f, 1.3f}, {0.6f, 1.1f}, {0, 1.1f}});
      break;
    case 3:  // knight: a head turned forward
      p.insert(p.end(), {{0.7f, 0.0f}, {0.4f, 0.2f}, {0, 0.2f}});
      extra = box({0.7f, 1.3f, 0.9f}, c);
      {
        Mesh head;
        head.append(extra, at({0, 0.8f, 0}, {1, 1, 1}, Quat::euler({-20, 0, 0})));
        head.append(box({0.6f, 0.5f, 0.8f}, c), at({0, 1.2f, 0.5f}));
        extra = head;
      }
      break;
    case 4:  // bishop: mitre
      p.insert(p.end(), {{0.45f, 0.5f}, {0.7f, 0.7f}, {0.5f, 1.2f}, {0.15f, 1.45f}, {0, 1.5f}});
      break;
    default:  // pawn
      // This profile ends open, at radius 0.3 and height 0.2; the head reaches down to 0.1 and
      // covers the hole.
      p.insert(p.end(), {{0.45f, -0.2f}, {0.7f, 0.0f}, {0.3f, 0.2f}});
      extra = sphere(1.0f, c, 8, 14);
      {
        Mesh head;
        head.append(extra, at({0, 0.6f, 0}));
        extra = head;
      }
  }
  Mesh m = lathe(p, c);
  m.append(extra, Transform{});
  return m;
}

// Stands on y = 0 instead of being centred: the shoes span 0 to 0.2 and the hair ends at about
// 4.03. Moving one part means checking its neighbours, since they overlap to hide the joints.
Mesh kessa() {
  const Color skin = Color::hex(0xF2C6A0), shirt = Color::hex(0x8E5CF2), shorts = Color::hex(0x1F3A93),
              hair = Color::hex(0x3B2A20), shoe = Color::hex(0xFFFFFF);
  Mesh m;
  m.append(capsule(1.0f, 1.6f, shirt), at({0, 2.2f, 0}));             // body
  m.append(sphere(1.0f, skin), at({0, 3.5f, 0}));                      // head
  m.append(sphere(1.04f, hair, 8, 12), at({0, 3.72f, 0.15f}, {1, 0.6f, 1}));  // hair
  m.append(capsule(0.32f, 1.2f, skin), at({-0.7f, 2.3f, 0}, {1, 1, 1}, Quat::euler({0, 0, -20})));  // arms
  m.append(capsule(0.32f, 1.2f, skin), at({0.7f, 2.3f, 0}, {1, 1, 1}, Quat::euler({0, 0, 20})));
  m.append(box({0.95f, 0.45f, 0.6f}, shorts), at({0, 1.35f, 0}));
  m.append(capsule(0.38f, 1.3f, skin), at({-0.25f, 0.7f, 0}));  // legs
  m.append(capsule(0.38f, 1.3f, skin), at({0.25f, 0.7f, 0}));
  m.append(box({0.4f, 0.2f, 0.6f}, shoe), at({-0.25f, 0.1f, -0.1f}));
  m.append(box({0.4f, 0.2f, 0.6f}, shoe), at({0.25f, 0.1f, -0.1f}));
  return m;
}

Mesh ball() {
  // The same counts must go to sphere and to the index below, or the dark colour lands on other
  // vertices. In ring 1 the first dark one is s = 3, index 19.
  constexpr int rings = 10, segments = 16;
  Mesh m = sphere(1.0f, Color::hex(0xFFFFFF), rings, segments);
  // Dark patches spread over the white.
  for (int k = 0; k <= rings; ++k)
    for (int s = 0; s < segments; ++s)
      if (k % 3 == 1 && (s + k) % 4 == 0) m.colors[static_cast<size_t>(k * segments + s)] = Color::hex(0x22223B);
  return m;
}

Mesh star(float size, Color c) {
  Mesh m;
  const float r1 = size / 2, r0 = size / 5, d = size / 8;
  const uint32_t front = vertex(m, {0, 0, -d}, c), back = vertex(m, {0, 0, d}, c);
  uint32_t first = 0;
  for (int k = 0; k < 10; ++k) {
    // Starts at 90 degrees so the first tip points up; even points are tips and odd ones the
    // notches between them.
    const float a = kPi / 2 + kPi * static_cast<float>(k) / 5;
    const float r = k % 2 == 0 ? r1 : r0;
    const uint32_t v = vertex(m, {r * std::cos(a), r * std::sin(a), 0}, c);
    if (k == 0) first = v;
    // The next rim point is not added yet, but it will get index v + 1 since nothing else is added
    // in between. The last one goes back to the first.
    const uint32_t next = k == 9 ? first : v + 1;
    m.indices.insert(m.indices.end(), {front, v, next, back, next, v});
  }
  return m;
}

Mesh checkerboard(Vec3 size, Color light, Color dark) {
  // The base without its top and bottom; the top is the 64 squares themselves, so nothing
  // lies on anything else and the far-to-near order cannot mix them (a board is seen from above).
  Mesh base = box(size, dark);
  const float top = size.y / 2;
  Mesh m;
  m.positions = base.positions;
  m.colors = base.colors;
  for (size_t t = 0; t + 2 < base.indices.size(); t += 3) {
    const uint32_t a = base.indices[t], b = base.indices[t + 1], c = base.indices[t + 2];
    const float ya = base.positions[a].y, yb = base.positions[b].y, yc = base.positions[c].y;
    // The exact comparison works because box adds only zero to y across its top and bottom faces.
    // Side triangles span different heights and are kept.
    if (ya == yb && yb == yc && (ya == top || ya == -top)) continue;
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  const float cx = size.x / 8, cz = size.z / 8;
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 8; ++col) {
      const Color k = (r + col) % 2 == 1 ? light : dark;
      const float x0 = -size.x / 2 + cx * static_cast<float>(r), z0 = -size.z / 2 + cz * static_cast<float>(col);
      // Each square has four vertices of its own; shared ones could carry just one colour across a
      // light and dark border.
      const uint32_t a = vertex(m, {x0, top, z0}, k), b = vertex(m, {x0 + cx, top, z0}, k),
                     c = vertex(m, {x0 + cx, top, z0 + cz}, k), d = vertex(m, {x0, top, z0 + cz}, k);
      quad(m, a, b, c, d);
    }
  return m;
}

// Some kinds read only part of `size`: sphere and star take x, capsule takes x and y, and chess,
// kessa and ball none. An unknown kind leaves `out` untouched, while a chess piece outside 0 to 5
// empties it and also returns false.
bool by_name(const std::string& kind, Vec3 size, Color c, int piece, Mesh& out) {
  if (kind == "box") out = box(size, c);
  else if (kind == "sphere") out = sphere(size.x, c);
  else if (kind == "capsule") out = capsule(size.x, size.y, c);
  else if (kind == "chess") out = piece >= 0 && piece <= 5 ? chess_piece(piece, c) : Mesh{};
  else if (kind == "kessa") out = kessa();
  else if (kind == "ball") out = ball();
  else if (kind == "star") out = star(size.x, c);
  else if (kind == "checkerboard") out = checkerboard(size, c, Color::hex(0x7A5230));
  else return false;
  return kind != "chess" || (piece >= 0 && piece <= 5);
}

}  // namespace quillo::mesh
