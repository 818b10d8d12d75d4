/*
 * Turns a tween's clock into the pose a view is drawn with. Tween::pose takes the delay off the
 * time, folds loops and yoyo returns into one phase, eases it and has MotionPose::mix blend the
 * two end poses; then() combines a pose with an enclosing one. Nothing here advances time, so the
 * same tween at the same time gives the same pose.
 */
#include "platform/scene/motion.h"

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr float kPiF = 3.14159265358979f;

float eased(Ease e, float t) {
  t = std::clamp(t, 0.f, 1.f);
  switch (e) {
    case Ease::linear: return t;
    case Ease::out: return 1 - (1 - t) * (1 - t) * (1 - t);
    case Ease::in_out: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.f) / 2;
    case Ease::back: {
      const float c1 = 1.70158f, c3 = c1 + 1, u = t - 1;
      return 1 + c3 * u * u * u + c1 * u * u;
    }
    case Ease::elastic:
      // The formula leaves about 1.0005 at t = 1, so the ends are returned as they are and the
      // motion lands exactly.
      if (t <= 0 || t >= 1) return t;
      return std::pow(2.f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPiF / 3)) + 1;
  }
  return t;
}

uint8_t mix8(uint8_t a, uint8_t b, float t) {
  return static_cast<uint8_t>(std::clamp(std::lround(a + (static_cast<float>(b) - a) * t), 0L, 255L));
}

}  // namespace

MotionPose MotionPose::then(const MotionPose& o) const {
  MotionPose p;
  p.scale = scale * o.scale;
  p.offset = {offset.x + o.offset.x, offset.y + o.offset.y};
  p.rotation = rotation + o.rotation;
  p.alpha = alpha * o.alpha;
  p.wash = o.wash.a > wash.a ? o.wash : wash;
  return p;
}

// Eases may overshoot (back, elastic): scale and moves follow, alpha and wash stay in range.
MotionPose MotionPose::mix(const MotionPose& a, const MotionPose& b, float t) {
  MotionPose p;
  p.scale = a.scale + (b.scale - a.scale) * t;
  p.offset = {a.offset.x + (b.offset.x - a.offset.x) * t, a.offset.y + (b.offset.y - a.offset.y) * t};
  p.rotation = a.rotation + (b.rotation - a.rotation) * t;
  const float tc = std::clamp(t, 0.f, 1.f);
  p.alpha = std::clamp(a.alpha + (b.alpha - a.alpha) * tc, 0.f, 1.f);
  // A wash fading in or out keeps its colour.
  const Color from = a.wash.a == 0 ? Color{b.wash.r, b.wash.g, b.wash.b, 0} : a.wash;
  const Color to = b.wash.a == 0 ? Color{from.r, from.g, from.b, 0} : b.wash;
  p.wash = {mix8(from.r, to.r, tc), mix8(from.g, to.g, tc), mix8(from.b, to.b, tc), mix8(from.a, to.a, tc)};
  return p;
}

MotionPose Tween::pose(bool* done) const {
  if (done) *done = false;
  // The floor keeps a zero or negative length from becoming a zero divisor in fmod and in the
  // phase below.
  const float run = std::max(seconds, 1e-4f);
  const float period = yoyo ? 2 * run : run;
  float t = time - delay;
  if (t < 0) return from;
  if (loop) {
    t = std::fmod(t, period);
  } else if (t >= period) {
    if (done) *done = true;
    return yoyo ? from : to;
  }
  const float phase = t / run;
  // The way back reads the ease in reverse: with run 0.3 and t 0.45, phase is 1.5 and the ease is
  // taken at 0.5.
  const float k = phase <= 1 ? eased(ease, phase) : eased(ease, 2 - phase);
  return MotionPose::mix(from, to, k);
}

}  // namespace quillo
