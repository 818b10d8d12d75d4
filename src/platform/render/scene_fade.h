#pragma once
// Where a screen opens another, the old frame fades out over the new one (kSceneFadeSeconds).
// The new scene is open and drawn at once underneath; only the drawing of the engine's frames
// fades, never a screenshot (those show the screen as it is).

#include <SDL.h>

namespace quillo {

class Scene;

inline constexpr double kSceneFadeSeconds = 0.15;

class SceneFade {
 public:
  SceneFade() = default;
  ~SceneFade();
  SceneFade(const SceneFade&) = delete;
  SceneFade& operator=(const SceneFade&) = delete;

  // Before a frame of `scene`: keeps the old frame when the scene is new. True while the frame
  // must be painted whole (the fade covers the screen, and the frame after it ends).
  bool begin(SDL_Renderer* r, const Scene& scene, bool screenshot);
  // After the frame: the old frame over it, fading.
  void end(SDL_Renderer* r, bool screenshot);
  bool fading() const { return old_ != nullptr; }
  // The target lost what it showed (resized, cleared): nothing to fade from.
  void forget();

 private:
  const Scene* last_ = nullptr;
  SDL_Texture* old_ = nullptr;
  double start_ = 0, now_ = 0;
  bool drew_ = false;  // the target holds a frame of `last_`
};

}  // namespace quillo
