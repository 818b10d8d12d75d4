/*
 * Plays a view's packaged sound, waiting for its clip to load when need be. Both advance and
 * play_sound go through load, which fills the facet's handle when it is empty, and start, which
 * plays it. A request made while the clip is still loading is kept in the facet's pending flag,
 * and a later advance starts it. A start that succeeds also sets off the view's tweens for the
 * sound cue.
 */
#include "platform/facets/sound.h"

#include "platform/facets/motion.h"
#include "platform/facets/standard.h"
#include "platform/layout/doc_read.h"
#include "platform/log/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/view.h"
#include "platform/sound/sound.h"

namespace quillo {

namespace {

using namespace doc;

Sound& sound_of(Engine& engine) { return engine.services().sound.get(); }

void load(SoundFacet& s, Engine& engine) {
  if (!s.loaded) s.loaded = sound_of(engine).load(s.clip);
}

// Starts a loaded clip; one that cannot play says so in the log.
bool start(View& v, SoundFacet& s, Engine& engine) {
  // Cleared before the attempt, so a clip that cannot play is logged once for the request, not
  // again on every advance.
  s.pending = false;
  if (s.loaded && s.loaded->ok() && sound_of(engine).play(*s.loaded)) {
    motion_cue(v, MotionCue::sound);
    return true;
  }
  engine.services().log->line("sound: cannot play \"" + s.clip + "\"");
  return false;
}

class SoundKind final : public FacetKind {
 public:
  std::string_view key() const override { return "sound"; }
  bool on(const View& v) const override { return v.sound.has_value(); }

  void parse(View& v, const json& x, const std::string& p) const override {
    if (!v.sound) v.sound = SoundFacet{};
    check_keys(x, p, {"clip"});
    each(x, "clip", [&](const json& y) {
      const std::string clip = str(y, p + ".clip");
      if (clip.empty() || clip.find("..") != std::string::npos || clip[0] == '/' || clip.find("://") != std::string::npos)
        fail(p + ".clip", "expected a packaged sound name, found " + describe(y));
      // load() fills only an empty handle, so a new name must drop the old one or the earlier clip
      // would go on playing.
      if (clip != v.sound->clip) v.sound->loaded.reset();
      v.sound->clip = clip;
    });
    if (v.sound->clip.empty()) fail(p + ".clip", "expected a packaged sound name");
  }

  // Loads ahead, so a tap plays at once; plays what was asked for before it had loaded.
  void advance(View& v, Engine& engine, float) const override {
    SoundFacet& s = *v.sound;
    load(s, engine);
    if (s.pending && (!s.loaded || s.loaded->finished())) start(v, s, engine);
  }
};

}  // namespace

bool play_sound(View* v) {
  if (!v || !v->sound || !v->scene()) return false;
  SoundFacet& s = *v->sound;
  Engine& engine = v->scene()->engine();
  load(s, engine);
  if (s.loaded && !s.loaded->finished()) {
    s.pending = true;
    return true;
  }
  return start(*v, s, engine);
}

std::unique_ptr<FacetKind> make_sound_facet() { return std::make_unique<SoundKind>(); }

}  // namespace quillo
