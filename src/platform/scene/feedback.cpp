#include "platform/scene/feedback.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>

#include "platform/facets/motion.h"
#include "platform/facets/particles.h"
#include "platform/log/log.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "platform/scene/view.h"
#include "platform/settings/settings.h"
#include "platform/sound/sound.h"

namespace quillo {

namespace {

// The topmost view of the component's screen: toasts and confetti are drawn from there over
// everything.
View* screen_root(const Component& from) {
  View* v = from.view();
  while (v && v->parent()) v = v->parent();
  if (v && v->leaving()) return nullptr;
  return v;
}

const char* sound_name(UiSound s) {
  switch (s) {
    case UiSound::tap: return "sounds/ui_tap";
    case UiSound::success: return "sounds/ui_success";
    case UiSound::try_again: return "sounds/ui_try_again";
    case UiSound::stamp: return "sounds/ui_stamp";
  }
  return "sounds/ui_tap";
}

// The four sounds, loaded once for the sound service in use; one asked for before it has
// loaded plays when it has (the next call or frame).
struct UiSoundBank {
  Sound* service = nullptr;
  std::array<std::shared_ptr<SoundClip>, 4> clips;
  std::array<bool, 4> pending{};
  bool any_pending = false;
  long long pumped_frame = -1;
};
UiSoundBank& bank() {
  static UiSoundBank b;
  return b;
}

void pump(UiSoundBank& b) {
  if (!b.any_pending || !b.service) return;
  b.any_pending = false;
  for (size_t k = 0; k < b.clips.size(); ++k) {
    if (!b.pending[k] || !b.clips[k]) continue;
    if (!b.clips[k]->finished()) {
      b.any_pending = true;
      continue;
    }
    b.pending[k] = false;
    if (b.clips[k]->ok()) b.service->play(*b.clips[k]);
  }
}

}  // namespace

bool ui_sounds_on(const Settings& settings) {
  const std::string v = settings.get("ui_sounds");
  return !(v == "false" || v == "0" || v == "off" || v == "no");
}

void play_ui_sound(Engine& engine, UiSound which) {
  const Services& s = engine.services();
  if (!ui_sounds_on(s.settings.get())) return;
  UiSoundBank& b = bank();
  Sound* service = &s.sound.get();
  if (b.service != service) {
    b = UiSoundBank{};
    b.service = service;
    for (UiSound u : {UiSound::tap, UiSound::success, UiSound::try_again, UiSound::stamp})
      b.clips[static_cast<size_t>(u)] = service->load(sound_name(u));
  }
  const auto k = static_cast<size_t>(which);
  if (!b.clips[k]) return;
  b.pending[k] = true;
  b.any_pending = true;
  pump(b);
}

void pump_ui_sounds(Engine& engine) {
  UiSoundBank& b = bank();
  if (!b.any_pending || b.pumped_frame == engine.frame_count()) return;
  b.pumped_frame = engine.frame_count();
  if (b.service == &engine.services().sound.get()) pump(b);
}

void play_ui_sound(const Component& from, UiSound which) {
  if (!from.view() || from.view()->leaving()) return;
  play_ui_sound(from.engine(), which);
}

// Kept by the engine: a toast shown just before another scene opens is read there.
void show_toast(const Component& from, const std::string& text, float seconds) {
  if (!from.view() || text.empty()) return;
  from.engine().show_toast(text, seconds);
}

void celebrate(const Component& from, bool with_sound) {
  View* root = screen_root(from);
  if (!root) return;
  // Seeded from the frame, so a run's shots are the same each time.
  const auto seed = static_cast<uint32_t>(from.engine().frame_count() * 2654435761ULL + 17);
  burst(*root, ParticlesFacet::Kind::confetti, seed);
  if (with_sound) play_ui_sound(from.engine(), UiSound::success);
}

void play_motion(View& view, Motion motion) {
  if (view.leaving()) return;
  Tween t;
  switch (motion) {
    case Motion::pop:
      t.name = "pop";
      t.to.scale = 1.15f;
      t.seconds = 0.14f;
      t.ease = Ease::out;
      t.yoyo = true;
      break;
    case Motion::pulse:
      t.name = "pulse";
      t.to.scale = 1.08f;
      t.seconds = 0.45f;
      t.ease = Ease::in_out;
      t.yoyo = t.loop = true;
      break;
    case Motion::shake:
      t.name = "shake";
      t.from.offset = {-36, 0};
      t.seconds = 0.45f;
      t.ease = Ease::elastic;
      break;
    case Motion::idle:
      t.name = "idle";
      t.to.offset = {0, 14};
      t.seconds = 1.2f;
      t.ease = Ease::in_out;
      t.yoyo = t.loop = true;
      break;
    case Motion::appear:
      t.name = "appear";
      t.from.scale = 0.85f;
      t.from.alpha = 0;
      t.seconds = 0.3f;
      t.ease = Ease::back;
      break;
  }
  start_tween(view, std::move(t));
}

void stop_motion(View& view) {
  for (const char* name : {"pop", "pulse", "shake", "idle", "appear", "fly"}) stop_tweens(view, name);
}

void play_fly(View& view, Vec2 from_screen, float seconds) {
  if (view.leaving()) return;
  // The move is in the view's own units, so its box's centre starts at the screen point.
  const Vec2 bs = view.box_size();
  const Vec2 centre{(0.5f - view.pivot.x) * bs.x, (0.5f - view.pivot.y) * bs.y};
  const Vec2 from = view.local_to_screen().inverse().apply(from_screen) - centre;
  if (!std::isfinite(from.x) || !std::isfinite(from.y)) return;  // a view with no size on screen
  Tween t;
  t.name = "fly";
  t.from.offset = from;
  t.from.scale = 1.5f;
  t.seconds = seconds > 0 && seconds <= 3 ? seconds : 0.6f;
  t.ease = Ease::out;
  start_tween(view, std::move(t));
}

}  // namespace quillo
