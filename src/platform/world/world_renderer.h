#pragma once
// Draws the 3D layer with SDL2's geometry API: triangles sorted far to near, lit flat.

#include <SDL.h>

#include <vector>

#include "platform/world/world.h"

namespace quillo {

// Where an object is drawn: its transform with its animator's effects.
Transform animated(const WorldObject& o);
// Triangles of the visible objects, in screen pixels (SDL's y down), far to near.
std::vector<SDL_Vertex> world_triangles(const World& world, float width, float height);
void draw_world(SDL_Renderer* renderer, const World& world, float width, float height);

}  // namespace quillo
