#pragma once
// Round corners for a picture that changes every frame (video, camera) on the software
// renderer. Drawing it through a textured fan costs about ten times a plain copy, so it is
// copied square instead: what lies under its four corners is kept before the copy and laid back
// over it after, outside the quarter circles (antialiased, as the drawn copies of photos are).

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace quillo {

class CornerKeeper {
 public:
  // Keeps the corner squares of R (radius r pixels) that lie inside `area` of an ARGB8888
  // surface. False when there is nothing to keep (then `restore` does nothing).
  bool keep(const SDL_Surface& s, const SDL_Rect& R, int r, const SDL_Rect& area);
  // Lays the kept pixels back over the copy, weighted by how far outside the outline they lie.
  void restore(SDL_Surface& s) const;

 private:
  struct Part {
    SDL_Rect at;   // on the surface
    int cx2, cy2;  // the quarter circle's centre, doubled (pixel centres lie on halves)
    size_t first;  // into kept_
  };
  std::vector<uint32_t> kept_;  // reused frame after frame
  std::vector<Part> parts_;
  int radius_ = 0;
};

}  // namespace quillo
