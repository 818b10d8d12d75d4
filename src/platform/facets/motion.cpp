// The motion facet: tweens of a view's drawn scale, offset, rotation, alpha and wash, and the
// press feedback every tappable view has. Drawn over the layout, never into it: the view's
// position, size and scale stay what the screens set.
//   "motion": {"press": false}
//   "motion": {"tweens": [{"on": "tap", "name": "pop", "scale": [1, 1.15], "seconds": 0.15,
//                          "ease": "out", "yoyo": true}]}

#include "platform/facets/motion.h"

#include <algorithm>

#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/render/painter.h"
#include "platform/scene/engine.h"
#include "platform/scene/feedback.h"
#include "platform/scene/view.h"

namespace quillo {

namespace {

using namespace doc;

// An input or dropdown counts whether or not anything listens to it. A button that is not
// interactable does not count by itself, but pointer handlers on the same view still do.
bool tappable(const View& v) {
  return (v.button && v.button->interactable) || v.input || v.dropdown || !v.pointer.down.empty() || !v.pointer.up.empty();
}

// A view that fills most of the screen is washed when pressed instead of shrunk: a whole page
// that shrinks looks like a fault.
bool large(const View& v) {
  const Scene* s = v.scene();
  if (!s) return false;
  const Vec2 screen = s->engine().screen_size();
  const Rect b = v.screen_bounds();
  // Compares areas, not sides: on a 1000 by 2000 screen a view is large above 900,000 square
  // pixels, so a full-width one from just over 900 high.
  return b.w * b.h > 0.45f * screen.x * screen.y;
}

const Color kPressWash = Color::hex(0x22223B, 28);

// Sets either the wash or the scale. unpress looks at the wash to tell which was chosen.
MotionPose pressed_pose(const View& v) {
  MotionPose p;
  if (large(v)) p.wash = kPressWash;
  else p.scale = kPressedScale;
  return p;
}

void replace(MotionFacet& m, Tween t) {
  // A name plays at most once, and the newcomer goes to the end of the list. Unnamed tweens do not
  // displace each other. The name is compared before the tween is moved from.
  std::erase_if(m.playing, [&](const Tween& o) { return !t.name.empty() && o.name == t.name; });
  m.playing.push_back(std::move(t));
}

Ease ease_of(const json& j, const std::string& p) {
  const std::string e = str(j, p);
  if (e == "linear") return Ease::linear;
  if (e == "out" || e == "ease-out") return Ease::out;
  if (e == "in-out") return Ease::in_out;
  if (e == "back") return Ease::back;
  if (e == "elastic") return Ease::elastic;
  // Nothing is returned after this, so the function relies on fail not coming back.
  fail(p, "expected an ease: linear, out, in-out, back or elastic");
}

MotionCue cue_of(const json& j, const std::string& p) {
  const std::string c = str(j, p);
  if (c == "code") return MotionCue::code;
  if (c == "tap") return MotionCue::tap;
  if (c == "shown") return MotionCue::shown;
  if (c == "changed") return MotionCue::changed;
  if (c == "sound") return MotionCue::sound;
  fail(p, "expected a cue: code, tap, shown, changed or sound");
}

// [from, to] of one value.
template <class T, class Read>
void pair(const json& x, const char* key, const std::string& p, T& from, T& to, Read read) {
  // Without the key both ends keep the values the tween was made with.
  each(x, key, [&](const json& y) {
    const std::string q = p + "." + key;
    if (!y.is_array() || y.size() != 2) fail(q, "expected [from, to]");
    from = read(y[0], q + "[0]");
    to = read(y[1], q + "[1]");
  });
}

// The cue goes out by reference, since a tween does not carry the cue that starts it. Without "on"
// it is code.
Tween parse_tween(const json& x, const std::string& p, MotionCue& cue) {
  check_keys(x, p, {"on", "name", "scale", "offset", "rotation", "alpha", "wash", "seconds", "delay", "ease", "yoyo", "loop"});
  Tween t;
  cue = MotionCue::code;
  each(x, "on", [&](const json& y) { cue = cue_of(y, p + ".on"); });
  each(x, "name", [&](const json& y) { t.name = str(y, p + ".name"); });
  pair(x, "scale", p, t.from.scale, t.to.scale, num);
  pair(x, "offset", p, t.from.offset, t.to.offset, vec2);
  pair(x, "rotation", p, t.from.rotation, t.to.rotation, num);
  pair(x, "alpha", p, t.from.alpha, t.to.alpha, num);
  each(x, "wash", [&](const json& y) {
    if (!y.is_array() || y.size() != 2) fail(p + ".wash", "expected [from, to]");
    const Color a = color(y[0], p + ".wash[0]"), b = color(y[1], p + ".wash[1]");
    t.from.wash = a;
    t.to.wash = b;
  });
  each(x, "seconds", [&](const json& y) { t.seconds = num(y, p + ".seconds"); });
  each(x, "delay", [&](const json& y) { t.delay = num(y, p + ".delay"); });
  each(x, "ease", [&](const json& y) { t.ease = ease_of(y, p + ".ease"); });
  each(x, "yoyo", [&](const json& y) { t.yoyo = boolean(y, p + ".yoyo"); });
  each(x, "loop", [&](const json& y) { t.loop = boolean(y, p + ".loop"); });
  // The checks run after all keys are read, so a default is held to the same bounds as a written
  // value. Testing for "not inside" also refuses NaN, which a plain "outside" test would let
  // through.
  if (!(t.seconds > 0 && t.seconds <= 10)) fail(p + ".seconds", "expected seconds above 0 and at most 10");
  if (!(t.delay >= 0 && t.delay <= 10)) fail(p + ".delay", "expected seconds from 0 to 10");
  if (!(t.from.alpha >= 0 && t.from.alpha <= 1 && t.to.alpha >= 0 && t.to.alpha <= 1)) fail(p + ".alpha", "expected alphas from 0 to 1");
  if (!(t.from.scale >= 0 && t.from.scale <= 10 && t.to.scale >= 0 && t.to.scale <= 10)) fail(p + ".scale", "expected scales from 0 to 10");
  return t;
}

// Keeps its state in the view's MotionFacet: declared holds the templates from the layout, playing
// holds the running copies. Cues copy from the first to the second, advance ages the copies, and
// motion_pose folds them into the one pose that style and paint use.
class MotionKind final : public FacetKind {
 public:
  std::string_view key() const override { return "motion"; }
  // Every tappable view has press feedback, declared or not.
  bool on(const View& v) const override { return v.motion.has_value() || tappable(v); }
  bool in_pieces() const override { return true; }

  void parse(View& v, const json& x, const std::string& p) const override {
    if (!v.motion) v.motion = MotionFacet{};
    check_keys(x, p, {"press", "tweens"});
    each(x, "press", [&](const json& y) { v.motion->press_feedback = boolean(y, p + ".press"); });
    each(x, "tweens", [&](const json& y) {
      if (!y.is_array()) fail(p + ".tweens", "expected a list of tweens");
      // A new list replaces the declared one whole, while tweens already playing run on.
      v.motion->declared.clear();
      for (size_t k = 0; k < y.size(); ++k) {
        MotionCue cue = MotionCue::code;
        Tween t = parse_tween(y[k], p + ".tweens[" + std::to_string(k) + "]", cue);
        v.motion->declared.emplace_back(cue, std::move(t));
      }
    });
  }

  void advance(View& v, Engine& engine, float dt) const override {
    pump_ui_sounds(engine);
    if (!v.motion) return;
    MotionFacet& m = *v.motion;
    // Ageing comes before the cues below, so a tween that a cue starts here is not aged in the
    // same step.
    for (Tween& t : m.playing) t.time += dt;
    std::erase_if(m.playing, [](const Tween& t) {
      bool done = false;
      const MotionPose end = t.pose(&done);
      // A finished tween is dropped only when it ends at the layout's own look. One that ends
      // elsewhere, such as a fade to alpha 0, stays in the list to hold that look until it is
      // replaced or stopped.
      return done && end.identity();
    });
    if (m.declared.empty()) return;
    const bool shown = v.active_in_hierarchy();
    if (shown && !m.was_shown) motion_cue(v, MotionCue::shown);
    m.was_shown = shown;
    if (v.text) {
      // Comes after the shown cue, so a changed tween of the same name wins. The text is
      // remembered even while hidden, so a change made then does not play when the view appears.
      if (v.text->text != m.last_text && shown) motion_cue(v, MotionCue::changed);
      m.last_text = v.text->text;
    }
  }

  void press(View& v) const override {
    // A view that is tappable but declares no motion gets its facet at its first press.
    if (!v.motion) v.motion = MotionFacet{};
    MotionFacet& m = *v.motion;
    if (!m.press_feedback) return;
    m.pressed = true;
    // Drops the spring of an earlier release, which would otherwise combine with the pressed look.
    std::erase_if(m.playing, [](const Tween& t) { return t.name == "press"; });
  }

  void unpress(View& v) const override {
    if (!v.motion) return;
    MotionFacet& m = *v.motion;
    // Comes before the pressed test, so a view with press feedback off still plays its tap tweens.
    motion_cue(v, MotionCue::tap);
    if (!m.pressed) return;
    m.pressed = false;
    // Every touch answers with the soft tap, unless the interface's sounds are off.
    if (v.button && v.scene()) play_ui_sound(v.scene()->engine(), UiSound::tap);
    // Springs back from the pressed look: a little past the layout and home again.
    Tween spring;
    spring.name = "press";
    // Starts from the very look the press held, so letting go does not make the view jump.
    spring.from = pressed_pose(v);
    // A wash just fades out; the elastic ease is for the shrunken look.
    if (spring.from.wash.a > 0) {
      spring.seconds = 0.25f;
      spring.ease = Ease::out;
    } else {
      spring.seconds = kSpringSeconds;
      spring.ease = Ease::elastic;
    }
    replace(m, std::move(spring));
  }

  void style(const View& v, PaintArgs& a) const override {
    if (!v.motion) return;
    const MotionPose pose = motion_pose(v);
    if (pose.identity()) return;
    a.ctx.alpha *= pose.alpha;
    a.fx.any = true;
    if (pose.scale != 1 || pose.rotation != 0 || pose.offset.x != 0 || pose.offset.y != 0) {
      // Turns and scales about the box's centre. The product applies right to left: with centre
      // (50, 20), scale 0.5 and offset (0, 5), the point (70, 20) goes to (20, 0), then (10, 0),
      // then (60, 25).
      const Vec2 c = a.box.centre();
      const Affine local = Affine::translate(c + pose.offset) * Affine::rotate_deg(pose.rotation) *
                           Affine::scale(pose.scale, pose.scale) * Affine::translate(c * -1.f);
      a.m = a.m * local;
      // The delta takes a point from where the layout put it to where the motion draws it. With
      // its identity flag cleared, the image facet stops making drawn-size copies of pictures,
      // which would need a new size at each step of a tween.
      a.ctx.delta = a.m * a.base.inverse();
      a.ctx.delta_identity = false;
    }
  }

  void record(const View& v, Painter& pt, const PaintArgs&) const override {
    if (!v.motion) return;
    const MotionPose pose = motion_pose(v);
    if (pose.wash.a > 0) pt.hash().add(pose.wash);
  }

  // The wash lies over the view's own paint, inside its corners (its children draw over it).
  void paint(const View& v, Painter& pt, const PaintArgs& a) const override {
    if (!v.motion || pt.measuring()) return;
    const MotionPose pose = motion_pose(v);
    if (pose.wash.a == 0 || a.box.empty()) return;
    // Follows the image's corners where there is one. Otherwise it is half the shorter side, at
    // most 24: a 30 by 100 box gets 15.
    const float radius = v.image ? corner(*v.image, a.box) : std::min(24.f, std::min(a.box.w(), a.box.h()) * 0.5f);
    pt.panel(a.m, a.box, radius, sdl_color(pose.wash, a.ctx), {}, 0);
  }
};

}  // namespace

MotionPose motion_pose(const View& v) {
  if (!v.motion) return {};
  const MotionFacet& m = *v.motion;
  MotionPose pose;
  // The pressed look comes first, then the tweens in list order, each combined with the result so
  // far.
  if (m.pressed) pose = pose.then(pressed_pose(v));
  for (const Tween& t : m.playing) pose = pose.then(t.pose());
  return pose;
}

void start_tween(View& v, Tween t) {
  if (!v.motion) v.motion = MotionFacet{};
  // The caller's tween may have run before, so it is wound back to its start.
  t.time = 0;
  replace(*v.motion, std::move(t));
}

void stop_tweens(View& v, const std::string& name) {
  if (!v.motion) return;
  // An empty name stops every tween, the release spring too. The pressed flag is left alone, so a
  // held view keeps its pressed look.
  std::erase_if(v.motion->playing, [&](const Tween& t) { return name.empty() || t.name == name; });
}

bool tween_playing(const View& v, const std::string& name) {
  if (!v.motion) return false;
  // Also true for a finished tween that is still held for its end look. An empty name matches
  // unnamed tweens here, not all of them.
  return std::any_of(v.motion->playing.begin(), v.motion->playing.end(), [&](const Tween& t) { return t.name == name; });
}

void motion_cue(View& v, MotionCue cue) {
  if (!v.motion) return;
  for (const auto& [c, t] : v.motion->declared)
    if (c == cue) {
      // Plays a copy, so the declared tween can serve the next cue. If two for one cue share a
      // name, the later one replaces the earlier; unnamed ones run together.
      Tween copy = t;
      copy.time = 0;
      replace(*v.motion, std::move(copy));
    }
}

std::unique_ptr<FacetKind> make_motion_facet() { return std::make_unique<MotionKind>(); }

}  // namespace quillo
