#pragma once
// The sound facet: a view that plays a packaged sound (a speaker on a card).
//   "sound": {"clip": "audio/pencil"}

namespace quillo {

class View;

// Plays the view's sound through the sound service; one asked for before it has loaded plays
// as soon as it has. False when the view has no sound, or its sound cannot be played.
bool play_sound(View* v);

}  // namespace quillo
