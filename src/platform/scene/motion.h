#pragma once
// Motion drawn over a view: eased changes of its drawn scale, offset, rotation, alpha and a wash
// of colour, plus particles and toasts over the whole screen. None of it touches the layout
// (position, size, scale) that screens and scripts read: the renderer applies the pose to the
// view and its children when drawing, and an idle view's pose is exactly the identity, so a
// still screen repaints nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/geometry.h"

namespace quillo {

enum class Ease { linear, out, in_out, back, elastic };

// How a view is drawn relative to its layout: scaled about its centre, moved (layout units),
// turned (degrees, counter-clockwise), faded, and washed with a colour (its alpha is the amount).
struct MotionPose {
  float scale = 1;
  Vec2 offset;
  float rotation = 0;
  float alpha = 1;
  Color wash{255, 255, 255, 0};
  bool identity() const {
    return scale == 1 && offset.x == 0 && offset.y == 0 && rotation == 0 && alpha == 1 && wash.a == 0;
  }
  // This pose drawn inside `o` (scales and alphas multiply, moves add, the stronger wash wins).
  MotionPose then(const MotionPose& o) const;
  static MotionPose mix(const MotionPose& a, const MotionPose& b, float t);
};

// One eased change from a pose to another. One-shot tweens end at `to` (and are dropped when
// `to` is the identity); `yoyo` goes there and back; `loop` repeats until stopped.
struct Tween {
  std::string name;  // what stop_tween() and a new tween of the same name replace
  MotionPose from, to;
  float seconds = 0.3f;
  float delay = 0;
  Ease ease = Ease::out;
  bool yoyo = false;
  bool loop = false;
  float time = 0;
  // The pose at the tween's time; `done` when a one-shot has run its course.
  MotionPose pose(bool* done = nullptr) const;
};

// What starts a tween declared in a scene document.
enum class MotionCue { code, tap, shown, changed, sound };

struct MotionFacet {
  std::vector<Tween> playing;
  std::vector<std::pair<MotionCue, Tween>> declared;
  bool press_feedback = true;  // tappable views shrink a little under the finger
  bool pressed = false;
  bool was_shown = false;
  std::string last_text;  // the view's text, for the "changed" cue
  MotionPose current;     // the pose drawn this frame
  bool moving() const { return !playing.empty() || pressed; }
};

// A burst of confetti or sparkles over the screen, drawn above everything; laid out from a seed
// so the same burst draws the same at the same time.
struct ParticlesFacet {
  enum class Kind { confetti, sparkles } kind = Kind::confetti;
  int count = 240;
  uint32_t seed = 1;
  float seconds = 1.4f;  // at most 1.5
  float time = 0;
  Vec2 origin{0.5f, 0.6f};  // where it bursts from, in the screen (0..1, y up)
  bool playing = false;
};

// A short message near the bottom of the screen that fades away.
struct ToastFacet {
  std::string text;
  float seconds = 2.2f;
  float time = 0;
  bool playing() const { return time < seconds; }
};

}  // namespace quillo
