// The animator facet: effects that play while an integer parameter is not 0, or once when a
// trigger is set (pulse, glow, bounce, shake, spin). "*" plays always.
//   "animator": {"selected": "pulse", "!wrong": "shake", "*": "glow"}

#include <cmath>
#include <set>

#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/render/painter.h"
#include "platform/render/sdl_renderer.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {

using namespace doc;

// The effects playing on a view now, inside its box.
Fx effects(const AnimatorFacet& an, const LRect& box) {
  Fx fx;
  float s = 1, angle = 0;
  Vec2 off;
  // Adds one effect to the running totals, so several can play together. For a parameter effect t
  // is in seconds and runs on; for a trigger effect (once) it is the progress from 0 to 1.
  auto apply = [&](const std::string& name, float t, bool once) {
    if (name == "pulse") {
      // Swings between 1 and 1.08: at t = 0.5 the cosine is -1, giving 1 + 0.04 * 2.
      s *= 1 + 0.04f * (1 - std::cos(2 * kPi * t));
    } else if (name == "bounce") {
      off.y += 0.1f * box.h() * std::fabs(std::sin(kPi * t));
    } else if (name == "shake") {
      // Five swings per unit of t; a triggered shake dies away towards the end.
      off.x += 0.05f * box.w() * std::sin(2 * kPi * 5 * t) * (once ? 1 - t : 1.f);
    } else if (name == "spin") {
      angle -= 360.f * t;
    } else if (name == "glow") {
      // The strongest glow wins instead of adding up. A lasting one moves between 0.5 and 1, a
      // triggered one rises from 0 and falls back.
      fx.glow = std::max(fx.glow, once ? std::sin(kPi * t) : 0.75f + 0.25f * std::sin(2 * kPi * t));
    } else {
      // An unknown name leaves fx.any unset, so style() changes nothing for it.
      return;
    }
    fx.any = true;
  };
  for (const auto& [param, name] : an.effects)
    if (an.get_integer(param) != 0) apply(name, an.time, false);
  if (!an.playing_trigger.empty() && an.trigger_time >= 0 && an.trigger_time < kTriggerEffectSeconds) {
    auto it = an.trigger_effects.find(an.playing_trigger);
    if (it != an.trigger_effects.end()) apply(it->second, an.trigger_time / kTriggerEffectSeconds, true);
  }
  if (s != 1 || angle != 0 || off.x != 0 || off.y != 0) {
    const Vec2 c = box.centre();
    // Read from right to left: the centre goes to the origin, the box is scaled and turned there,
    // then it is moved back along with the offset.
    fx.local = Affine::translate(c + off) * Affine::rotate_deg(angle) * Affine::scale(s, s) * Affine::translate(c * -1.f);
  }
  return fx;
}

// How far the halo reaches beyond the box: 20 for a box of 200 by 100. reach() and paint() both
// use it, so the reported reach fits what is painted.
float glow_spread(const LRect& box) { return 0.08f * std::min(box.w(), box.h()) + 12.f; }

class AnimatorKind final : public FacetKind {
 public:
  std::string_view key() const override { return "animator"; }
  bool on(const View& v) const override { return v.animator.has_value(); }
  PaintLayer layer() const override { return PaintLayer::under; }

  void parse(View& v, const json& x, const std::string& p) const override {
    if (!v.animator) v.animator = AnimatorFacet{};
    if (!x.is_object()) fail(p, "expected an object of parameter → effect");
    static const std::set<std::string> kEffects = {"pulse", "glow", "bounce", "shake", "spin"};
    for (const auto& [k, e] : x.items()) {
      const std::string eff = str(e, p + "." + k);
      if (!kEffects.count(eff)) fail(p + "." + k, "expected an effect: pulse, glow, bounce, shake or spin");
      if (!k.empty() && k[0] == '!') {
        // The mark is dropped, so the key is the bare trigger name that effects() looks up.
        v.animator->trigger_effects[k.substr(1)] = eff;
      } else {
        v.animator->effects[k] = eff;
        // Gives "*" a nonzero integer, so it passes the same test as a real parameter.
        if (k == "*") v.animator->ints["*"] = 1;  // always playing
      }
    }
  }

  void advance(View& v, Engine&, float dt) const override {
    v.animator->time += dt;
    // Runs on past the effect's length, which is what ends a triggered effect.
    v.animator->trigger_time += dt;
  }

  // The effects move the view and its children, on screen only.
  void style(const View& v, PaintArgs& a) const override {
    a.fx = effects(*v.animator, a.box);
    if (!a.fx.any) return;
    a.m = a.m * a.fx.local;
    a.ctx.delta = a.m * a.base.inverse();
    a.ctx.delta_identity = false;
  }

  // Relies on a.fx as style() filled it in.
  float reach(const View&, const PaintArgs& a) const override { return a.fx.glow > 0 ? glow_spread(a.box) + 2.f : 0.f; }

  // A glow is a soft halo under the view.
  void paint(const View& v, Painter& pt, const PaintArgs& a) const override {
    if (a.fx.glow <= 0) return;
    const float radius = v.image ? corner(*v.image, a.box) : 0;
    const float spread = glow_spread(a.box);
    const uint8_t alpha[3] = {50, 70, 100};
    // Largest and faintest first, so the layers build up towards the view.
    for (int k = 0; k < 3; ++k) {
      const float s = spread * static_cast<float>(3 - k) / 3.f;
      pt.panel(a.m, a.box.outset(s), radius + s, sdl_color(kSunflower, a.ctx, a.fx.glow * alpha[k] / 255.f), {}, 0);
    }
  }
};

}  // namespace

std::unique_ptr<FacetKind> make_animator_facet() { return std::make_unique<AnimatorKind>(); }

}  // namespace quillo
