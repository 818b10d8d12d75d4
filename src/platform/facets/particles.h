#pragma once
// The particles facet from code: bursts of confetti and sparkles (platform/scene/motion.h).

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/scene/motion.h"

namespace quillo {

class View;

inline constexpr float kMaxBurstSeconds = 1.5f;

// Starts a burst on the view (drawn over the whole screen), replacing one playing there.
// `origin`: where it bursts from, 0..1 of the screen, y up.
void burst(View& v, ParticlesFacet::Kind kind, uint32_t seed, Vec2 origin = {0.5f, 0.6f});

// The pieces of a burst at its time, as triangles in SDL's pixels (y down), and the part of
// the screen they cover.
struct ParticleFrame {
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  SDL_Rect area{0, 0, 0, 0};
  int pieces = 0;
  // Each piece: the pixels it may touch and its triangles' indices.
  struct Piece {
    SDL_Rect rect;
    int first_index, index_count;
  };
  std::vector<Piece> each;
};
ParticleFrame particle_frame(const ParticlesFacet& p, Vec2 screen);

}  // namespace quillo
