// The particles facet: a burst of confetti or sparkles drawn over the whole screen, above every
// panel, for at most 1.5 s. Each piece follows from the burst's seed and the time since it
// started, so a burst drawn at the same time draws the same pixels.
//   "particles": {"kind": "confetti", "count": 240, "seed": 7, "seconds": 1.4, "origin": [0.5, 0.6]}
// A document's burst plays when the view shows; code starts one with burst().

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/facets/particles.h"
#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/render/painter.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {

using namespace doc;

// A small, well-mixed hash: piece k of a seed gets the same numbers on every machine.
uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}
float unit(uint32_t seed, int k, int which) {
  return static_cast<float>(mix(seed * 0x9E3779B9U + static_cast<uint32_t>(k) * 0x85EBCA6BU + static_cast<uint32_t>(which) * 0xC2B2AE35U) >> 8) /
         16777216.f;
}

const std::array<Color, 6> kConfetti = {Color::hex(0xFFC93C), Color::hex(0x1F3A93), Color::hex(0xFF6B6B),
                                        Color::hex(0x3BB273), Color::hex(0x4CC9F0), Color::hex(0xF72585)};
const std::array<Color, 3> kSparkle = {Color::hex(0xFFC93C), Color::hex(0xFFE8A3), Color::hex(0xFFFFFF)};

void quad(std::vector<SDL_Vertex>& vs, std::vector<int>& is, SDL_FPoint c, float w, float h, float angle, SDL_Color col) {
  const float cs = std::cos(angle), sn = std::sin(angle);
  const int base = static_cast<int>(vs.size());
  const float hx = w * 0.5f, hy = h * 0.5f;
  const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  for (const auto& p : corners) vs.push_back({{c.x + p[0] * cs - p[1] * sn, c.y + p[0] * sn + p[1] * cs}, col, {0, 0}});
  for (int i : {0, 1, 2, 0, 2, 3}) is.push_back(base + i);
}

}  // namespace

ParticleFrame particle_frame(const ParticlesFacet& p, Vec2 screen) {
  ParticleFrame out;
  if (!p.playing || p.time < 0 || p.time >= p.seconds) return out;
  const float t = p.time, life = p.seconds;
  const float W = screen.x, H = screen.y, unitlen = std::min(W, H);
  const int n = std::clamp(p.count, 0, 600);
  out.vertices.reserve(static_cast<size_t>(n) * 8);
  out.indices.reserve(static_cast<size_t>(n) * 12);
  // SDL's y runs down; the origin is given with y up.
  const SDL_FPoint o{p.origin.x * W, (1 - p.origin.y) * H};
  float l = W, r = 0, top = H, bottom = 0;
  for (int k = 0; k < n; ++k) {
    const int first = static_cast<int>(out.indices.size());
    SDL_FPoint c;
    float w, h, angle;
    SDL_Color col;
    if (p.kind == ParticlesFacet::Kind::confetti) {
      // Thrown up and out, then falling and fluttering; fading over the last third.
      const float dir = (-90.f + (unit(p.seed, k, 0) - 0.5f) * 150.f) * kPi / 180.f;
      const float speed = unitlen * (0.9f + 1.4f * unit(p.seed, k, 1));
      const float drag = 1.6f;
      const float travel = (1 - std::exp(-drag * t)) / drag;
      const float fall = unitlen * 1.1f;
      c = {o.x + std::cos(dir) * speed * travel + std::sin(t * 6 + k) * unitlen * 0.01f,
           o.y + std::sin(dir) * speed * travel + 0.5f * fall * t * t};
      w = unitlen * (0.014f + 0.012f * unit(p.seed, k, 2));
      h = w * (0.45f + 0.3f * unit(p.seed, k, 3)) * std::fabs(std::cos(t * (4 + 6 * unit(p.seed, k, 4)) + k));
      h = std::max(h, w * 0.12f);
      angle = unit(p.seed, k, 5) * 2 * kPi + t * (2 + 5 * unit(p.seed, k, 6));
      const Color cc = kConfetti[static_cast<size_t>(k) % kConfetti.size()];
      const float fade = std::clamp((life - t) / (life / 3), 0.f, 1.f);
      col = {cc.r, cc.g, cc.b, static_cast<uint8_t>(255 * fade)};
    } else {
      // Twinkling stars scattered around the origin, each growing and shrinking once.
      const float start = unit(p.seed, k, 0) * life * 0.5f;
      const float span = life * (0.35f + 0.15f * unit(p.seed, k, 1));
      const float u = (t - start) / span;
      if (u <= 0 || u >= 1) continue;
      const float dist = unitlen * 0.45f * std::sqrt(unit(p.seed, k, 2));
      const float dir = unit(p.seed, k, 3) * 2 * kPi;
      c = {o.x + std::cos(dir) * dist, o.y + std::sin(dir) * dist - unitlen * 0.05f * u};
      const float s = unitlen * (0.012f + 0.02f * unit(p.seed, k, 4)) * std::sin(kPi * u);
      w = s, h = s * 0.22f;
      angle = unit(p.seed, k, 5) * kPi;
      const Color cc = kSparkle[static_cast<size_t>(k) % kSparkle.size()];
      col = {cc.r, cc.g, cc.b, static_cast<uint8_t>(230 * std::sin(kPi * u))};
      quad(out.vertices, out.indices, c, h, w, angle, col);  // the star's other arm
    }
    if (col.a == 0 || c.x < -w || c.x > W + w || c.y < -w || c.y > H + w) {
      out.indices.resize(static_cast<size_t>(first));  // a sparkle's first arm
      continue;
    }
    quad(out.vertices, out.indices, c, w, h, angle, col);
    const int reach = px_ceil(w * 0.75f) + 2;  // a turned piece's half diagonal, and its edges
    out.each.push_back({{px_floor(c.x) - reach, px_floor(c.y) - reach, 2 * reach + 1, 2 * reach + 1}, first,
                        static_cast<int>(out.indices.size()) - first});
    l = std::min(l, c.x - w), r = std::max(r, c.x + w), top = std::min(top, c.y - w), bottom = std::max(bottom, c.y + w);
    ++out.pieces;
  }
  if (out.pieces > 0)
    out.area = {px_floor(std::max(0.f, l)) - 2, px_floor(std::max(0.f, top)) - 2, px_ceil(std::min(W, r) - std::max(0.f, l)) + 4,
                px_ceil(std::min(H, bottom) - std::max(0.f, top)) + 4};
  return out;
}

void burst(View& v, ParticlesFacet::Kind kind, uint32_t seed, Vec2 origin) {
  ParticlesFacet p;
  if (v.particles) p = *v.particles;
  p.kind = kind;
  p.seed = seed;
  p.origin = origin;
  p.time = 0;
  p.playing = true;
  v.particles = p;
}

namespace {

class ParticlesKind final : public FacetKind {
 public:
  std::string_view key() const override { return "particles"; }
  bool on(const View& v) const override { return v.particles.has_value(); }

  void parse(View& v, const json& x, const std::string& p) const override {
    if (!v.particles) v.particles = ParticlesFacet{};
    ParticlesFacet& f = *v.particles;
    check_keys(x, p, {"kind", "count", "seed", "seconds", "origin"});
    each(x, "kind", [&](const json& y) {
      const std::string k = str(y, p + ".kind");
      if (k == "confetti") f.kind = ParticlesFacet::Kind::confetti;
      else if (k == "sparkles") f.kind = ParticlesFacet::Kind::sparkles;
      else fail(p + ".kind", "expected confetti or sparkles");
    });
    each(x, "count", [&](const json& y) {
      const float n = num(y, p + ".count");
      if (!(n >= 1 && n <= 600)) fail(p + ".count", "expected 1 to 600 pieces");
      f.count = static_cast<int>(n);
    });
    each(x, "seed", [&](const json& y) { f.seed = static_cast<uint32_t>(std::max(0.f, num(y, p + ".seed"))); });
    each(x, "seconds", [&](const json& y) {
      f.seconds = num(y, p + ".seconds");
      if (!(f.seconds > 0 && f.seconds <= kMaxBurstSeconds)) fail(p + ".seconds", "expected seconds above 0 and at most 1.5");
    });
    each(x, "origin", [&](const json& y) { f.origin = vec2(y, p + ".origin"); });
    f.playing = false;  // starts when the view shows
    f.time = -1;
  }

  void advance(View& v, Engine&, float dt) const override {
    ParticlesFacet& f = *v.particles;
    if (!f.playing) {
      // A document's burst waits for its view to show.
      if (f.time < 0 && v.active_in_hierarchy()) f.playing = true, f.time = 0;
      return;
    }
    f.time += dt;
    if (f.time >= f.seconds) f.playing = false;
  }

  bool on_top(const View& v) const override { return v.particles->playing; }

  // Each piece is its own small part of the screen: where pieces were and are is painted
  // again, not the box around the whole burst.
  void record_on_top(View& v, Painter& pt) const override {
    const ParticleFrame& fr = frame_of(*v.particles, pt.screen());
    for (size_t k = 0; k < fr.each.size(); ++k) {
      Hasher h;
      h.add(std::string("particle"));
      h.add(std::array<float, 3>{v.particles->time, static_cast<float>(v.particles->seed), static_cast<float>(k)});
      pt.add_piece(fr.each[k].rect, h.h);
    }
  }

  // Painted once for each part of the screen painted again: only the pieces in that part.
  void paint_on_top(View& v, Painter& pt) const override {
    if (pt.measuring() || !pt.renderer()) return;
    const ParticleFrame& fr = frame_of(*v.particles, pt.screen());
    if (fr.pieces == 0) return;
    const SDL_Rect vis = pt.visible_area();
    for (const ParticleFrame::Piece& p : fr.each) {
      if (!SDL_HasIntersection(&p.rect, &vis)) continue;
      // Each quad's corners come in order, four by four.
      for (int q = 0; q < p.index_count; q += 6) {
        const int at = fr.indices[static_cast<size_t>(p.first_index + q)];
        SDL_FPoint corners[4];
        for (int k = 0; k < 4; ++k) corners[k] = fr.vertices[static_cast<size_t>(at + k)].position;
        pt.convex_px(corners, 4, fr.vertices[static_cast<size_t>(at)].color);
      }
    }
  }

 private:
  // A frame's pieces are laid out once, for planning and every part painted.
  const ParticleFrame& frame_of(const ParticlesFacet& p, Vec2 screen) const {
    if (!(have_cached && cached_for.kind == p.kind && cached_for.count == p.count && cached_for.seed == p.seed &&
          cached_for.seconds == p.seconds && cached_for.time == p.time && cached_for.origin.x == p.origin.x &&
          cached_for.origin.y == p.origin.y && cached_for.playing == p.playing && cached_screen.x == screen.x &&
          cached_screen.y == screen.y)) {
      cached = particle_frame(p, screen);
      cached_for = p;
      have_cached = true;
      cached_screen = screen;
    }
    return cached;
  }
  mutable bool have_cached = false;
  mutable ParticlesFacet cached_for;
  mutable Vec2 cached_screen;
  mutable ParticleFrame cached;
};

}  // namespace

std::unique_ptr<FacetKind> make_particles_facet() { return std::make_unique<ParticlesKind>(); }

}  // namespace quillo
