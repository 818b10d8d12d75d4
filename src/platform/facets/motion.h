#pragma once
// The motion facet from code: tweens on a view, drawn over its layout (platform/scene/motion.h).
//   "motion": {"press": true, "tweens": [{"on": "shown", "scale": [0.8, 1], "alpha": [0, 1],
//              "seconds": 0.3, "ease": "back"}]}

#include <string>

#include "platform/scene/motion.h"

namespace quillo {

class View;

// Starts a tween on the view (one of the same name playing is replaced).
void start_tween(View& v, Tween t);
// Stops the tweens of that name (all of them when empty); the view is drawn as laid out again.
void stop_tweens(View& v, const std::string& name = {});
bool tween_playing(const View& v, const std::string& name);
// Starts the tweens the document declared for a cue (a sound playing, a change).
void motion_cue(View& v, MotionCue cue);
// The pose the view is drawn with now (its tweens and the press together).
MotionPose motion_pose(const View& v);

// Press feedback: a tappable view is drawn at this scale while the finger is on it, and
// springs back over kSpringSeconds when it lifts.
inline constexpr float kPressedScale = 0.94f;
inline constexpr float kSpringSeconds = 0.4f;

}  // namespace quillo
