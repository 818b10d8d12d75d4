/*
 * Draws a few famous places as flat pictures from fixed polygons. draw_landmark looks the name up
 * in the table from drawings(), makes a square canvas and passes the matching function a Pen,
 * which turns grid coordinates into pixels. The functions paint from back to front, so the order
 * of their calls decides what covers what. landmark_names reads the same table, so the names
 * offered and those that can be drawn stay the same.
 */
#include "tools/bake/landmark.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "tools/bake/canvas.h"

namespace quillo::bake {

namespace {

// Shapes are given on a 100 × 100 grid, y down, and drawn at the picture's side.
struct Pen {
  // Borrowed, so a Pen must not outlive its canvas.
  Canvas& c;
  // Pixels per grid unit: a side of 512 gives 5.12, so grid point 50 lands on pixel 256.
  float u;
  std::vector<Point> at(std::initializer_list<Point> pts) const {
    std::vector<Point> out;
    for (const Point& p : pts) out.push_back({p.x * u, p.y * u});
    return out;
  }
  void fill(std::initializer_list<Point> pts, uint32_t colour) const { c.polygon(at(pts), Rgba::hex(colour)); }
  // Like fill, with an outline 1.1 grid units wide that grows with the picture.
  void shape(std::initializer_list<Point> pts, uint32_t colour, uint32_t line) const {
    c.polygon(at(pts), Rgba::hex(colour));
    c.polygon_outline(at(pts), 1.1f * u, Rgba::hex(line));
  }
  // Takes two opposite corners, not a corner and a size.
  void box(float x0, float y0, float x1, float y1, uint32_t colour) const {
    c.rounded_rect(x0 * u, y0 * u, x1 * u, y1 * u, 0.3f * u, Rgba::hex(colour));
  }
};

// The iron lattice tower: four legs on an arch, two platforms, the spire.
void eiffel_tower(const Pen& p) {
  const uint32_t iron = 0x6B4A32, light = 0x9C7352;
  // The points from (60, 97) over (50, 82) to (40, 97) cut the arch out between the legs, so the
  // background shows through.
  p.fill({{28, 97}, {40, 70}, {60, 70}, {72, 97}, {60, 97}, {56, 86}, {50, 82}, {44, 86}, {40, 97}}, iron);
  p.box(35, 66, 65, 71, iron);
  p.fill({{40, 66}, {60, 66}, {55.5, 43}, {44.5, 43}}, iron);
  p.box(42, 40, 58, 44, iron);
  p.fill({{45.5, 40}, {54.5, 40}, {51.2, 12}, {48.8, 12}}, iron);
  p.box(47.5, 9, 52.5, 13, iron);
  p.box(49.4, 2, 50.6, 10, iron);
  // Lattice: light crosses on the middle and upper parts.
  for (float y : {47.f, 54.f, 61.f}) p.fill({{45.5f, y}, {54.5f, y + 4}, {54.5f, y + 5}, {45.5f, y + 1}}, light);
  // These bars are narrower than the ones below because the spire tapers: at y = 18 it is about
  // 3.8 units wide and the bar 3.
  for (float y : {18.f, 26.f, 34.f}) p.fill({{48.5f, y}, {51.5f, y + 3}, {51.5f, y + 4}, {48.5f, y + 1}}, light);
}

// Layered red rock, a deep cut and the river far below.
void grand_canyon(const Pen& p) {
  p.fill({{0, 50}, {8, 45}, {18, 47}, {30, 40}, {42, 45}, {58, 42}, {70, 46}, {84, 40}, {100, 47}, {100, 100}, {0, 100}},
         0xE9A46D);
  p.fill({{12, 47}, {15, 41}, {26, 41}, {28, 45}}, 0xD98B5A);
  p.fill({{72, 45}, {75, 39}, {87, 39}, {90, 44}}, 0xD98B5A);
  p.fill({{0, 58}, {22, 56}, {28, 61}, {35, 61}, {40, 71}, {44, 83}, {46, 100}, {0, 100}}, 0xC8553D);
  p.fill({{100, 56}, {78, 55}, {72, 61}, {64, 62}, {59, 73}, {55, 85}, {54, 100}, {100, 100}}, 0xB34730);
  // Each pair of ledges reaches further in as it lies deeper: the left one ends at 38 for y = 67
  // and at 49.5 for y = 90.
  for (float y : {67.f, 79.f, 90.f}) {
    p.fill({{0, y}, {38.f + (y - 67) * 0.5f, y}, {38.5f + (y - 67) * 0.5f, y + 2}, {0, y + 2}}, 0x8E3B2A);
    p.fill({{100, y}, {61.f - (y - 67) * 0.45f, y}, {60.5f - (y - 67) * 0.45f, y + 2}, {100, y + 2}}, 0x7E3324);
  }
  // Painted last, since the lowest ledges nearly meet in the middle and would otherwise cover the
  // river.
  p.fill({{45.5, 100}, {54.5, 100}, {51.5, 87}, {48.5, 87}}, 0x3BA7F2);
}

// The statue with open arms on its green mountain top.
void christ_the_redeemer(const Pen& p) {
  p.fill({{0, 100}, {0, 84}, {18, 70}, {38, 60}, {50, 57}, {62, 60}, {82, 72}, {100, 82}, {100, 100}}, 0x3E8E5A);
  p.fill({{0, 100}, {0, 92}, {25, 80}, {45, 76}, {70, 82}, {100, 90}, {100, 100}}, 0x2F7247);
  p.box(44, 53, 56, 58, 0xB0A89A);
  // Arms and robe are one polygon, so no outline crosses the body where they join.
  p.shape({{47.5, 31}, {25, 31}, {25, 27}, {75, 27}, {75, 31}, {52.5, 31}, {54.5, 53.5}, {45.5, 53.5}}, 0xF4F1EA,
          0x5C6170);
  // The head's outline is a dark disc under a lighter one that is a unit smaller, close to the 1.1
  // of the body's line.
  p.c.circle(50 * p.u, 22.5f * p.u, 4.2f * p.u, Rgba::hex(0x5C6170));
  p.c.circle(50 * p.u, 22.5f * p.u, 3.2f * p.u, Rgba::hex(0xF4F1EA));
}

// White shell roofs on their stone base, over the harbour.
void sydney_opera_house(const Pen& p) {
  p.fill({{0, 84}, {100, 84}, {100, 100}, {0, 100}}, 0x2E86C1);
  p.fill({{0, 90}, {100, 90}, {100, 91.5}, {0, 91.5}}, 0x5DADE2);
  p.fill({{6, 84}, {94, 84}, {91, 76}, {9, 76}}, 0xD7B98E);
  // Draws one shell standing on the base between a and b, with its peak close to the left foot.
  // sail(26, 52, 34) has a width of 26, so the peak is at x = 29.12 and y = 76 - 34 = 42.
  auto sail = [&](float a, float b, float h) {
    const float w = b - a, base = 76;
    p.shape({{a, base}, {a + 0.12f * w, base - h}, {a + 0.5f * w, base - 0.88f * h}, {a + 0.8f * w, base - 0.55f * h},
             {b, base}},
            0xFFFFFF, 0x7F8C99);
  };
  sail(66, 88, 18);
  sail(74, 92, 13);
  // From here on each shell overlaps the right foot of the one before, so the calls must stay in
  // this order.
  sail(10, 36, 26);
  sail(26, 52, 34);
  sail(42, 66, 28);
}

// The stone wall with its battlements climbing green hills to a watchtower.
void great_wall(const Pen& p) {
  p.fill({{0, 72}, {18, 58}, {40, 66}, {66, 46}, {86, 40}, {100, 50}, {100, 100}, {0, 100}}, 0x7CC47F);
  p.fill({{0, 86}, {30, 78}, {60, 86}, {100, 74}, {100, 100}, {0, 100}}, 0x4E9A52);
  // The upper edge of the wall; it starts at x = -2 so that the wall runs off the picture.
  const std::vector<Point> path = {{-2, 90}, {20, 77}, {40, 82}, {62, 62}, {78, 54}};
  const float thick = 7;
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    const Point a = path[k], b = path[k + 1];
    p.shape({{a.x, a.y}, {b.x, b.y}, {b.x, b.y + thick}, {a.x, a.y + thick}}, 0xC9A36B, 0x7A5C3A);
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    // Battlements stand every 4.5 units along the slope and stop short of the segment's end. The
    // first segment is about 25.55 long, so t runs from 2 to 24.5 and gives six.
    for (float t = 2; t < len - 1; t += 4.5f) {
      const float x = a.x + (b.x - a.x) * t / len, y = a.y + (b.y - a.y) * t / len;
      p.box(x - 1.3f, y - 2.8f, x + 1.3f, y + 0.4f, 0x9C7A4A);
    }
  }
  // Painted after the wall, so the tower hides its upper end.
  p.shape({{72, 56}, {72, 36}, {90, 36}, {90, 56}}, 0xC9A36B, 0x7A5C3A);
  for (float x : {72.5f, 77.f, 81.5f, 86.f}) p.box(x, 32, x + 3.2f, 36.5f, 0x9C7A4A);
  p.box(79, 43, 83, 50, 0x5C4630);
}

// Built once, on the first call. A new landmark needs its function and one entry here; the map
// sorts by name, which also orders landmark_names.
const std::map<std::string, std::function<void(const Pen&)>>& drawings() {
  static const std::map<std::string, std::function<void(const Pen&)>> d = {
      {"eiffel_tower", eiffel_tower},
      {"grand_canyon", grand_canyon},
      {"christ_the_redeemer", christ_the_redeemer},
      {"sydney_opera_house", sydney_opera_house},
      {"great_wall", great_wall},
  };
  return d;
}

}  // namespace

const std::vector<std::string>& landmark_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& [k, v] : drawings()) n.push_back(k);
    return n;
  }();
  return names;
}

// `out` is written only on success; an unknown name or a side outside 16 to 4096 sets `why` and
// returns false before a canvas is made.
bool draw_landmark(const std::string& name, int side, Picture& out, std::string& why) {
  const auto it = drawings().find(name);
  if (it == drawings().end()) {
    why = "no drawing of \"" + name + "\"";
    return false;
  }
  if (side < 16 || side > 4096) {
    why = "a picture side of " + std::to_string(side) + " pixels";
    return false;
  }
  Canvas c(side, side);
  it->second(Pen{c, static_cast<float>(side) / 100.f});
  out = c.picture();
  return true;
}

}  // namespace quillo::bake
