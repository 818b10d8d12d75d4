#pragma once
// How a screen answers a child's action beyond what it changes: a short sound, a toast that
// fades, a burst of confetti, a little motion on a view. All of it is drawn over the screen and
// never changes a view's layout, its texts, the log or the timing of a screen's own steps, so a
// screen calls these freely. Where the motion or sound cannot run (headless runs without
// sound, a scene being closed) the calls do nothing.

#include <string>

#include "platform/scene/geometry.h"

namespace quillo {

class Component;
class Engine;
class Settings;
class View;

enum class UiSound { tap, success, try_again, stamp };

// Plays one of the interface's sounds, unless the `ui_sounds` setting is off.
void play_ui_sound(const Component& from, UiSound which);
// The same from engine code (press feedback); the setting is read on each call.
void play_ui_sound(Engine& engine, UiSound which);
// Starts sounds asked for before they had loaded; once a frame is enough.
void pump_ui_sounds(Engine& engine);
// The `ui_sounds` setting: on unless it says "false", "0", "off" or "no".
bool ui_sounds_on(const Settings& settings);

// A short message in a rounded box near the bottom of the screen, gone after `seconds`. The
// engine keeps it, so it stays over the next scene when the screen opens another.
// `text` is what the child reads: both languages, Portuguese first ("Foto salva · Photo saved").
void show_toast(const Component& from, const std::string& text, float seconds = 2.2f);

// Confetti over the whole screen (a stamp earned, a quiz finished), with the success sound
// when `with_sound`.
void celebrate(const Component& from, bool with_sound = true);

// One-shot and looping motions drawn over a view (its layout position stays as it is).
enum class Motion {
  pop,      // scale up and spring back: something found, added, earned
  pulse,    // a gentle repeated grow and shrink while something plays (loops until stopped)
  shake,    // a short side-to-side: "try again"
  idle,     // a slow bob that loops: the mascot waiting
  appear,   // fade and scale in
};
void play_motion(View& view, Motion motion);
void stop_motion(View& view);
// The view drawn coming from a point of the screen (pixels, origin bottom left) back to its own
// place, eased and a little larger at first: a stamp earned flying onto the board.
void play_fly(View& view, Vec2 from_screen, float seconds = 0.6f);

}  // namespace quillo
