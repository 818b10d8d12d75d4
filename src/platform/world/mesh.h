#pragma once
// Simple models made by code, centred on the origin, y up.

#include <string>
#include <utility>
#include <vector>

#include "platform/world/world.h"

namespace quillo::mesh {

Mesh box(Vec3 size, Color c);
Mesh sphere(float diameter, Color c, int rings = 12, int segments = 18);
Mesh capsule(float diameter, float height, Color c, int segments = 16);
// Turns a profile of (radius, height) points about the y axis.
Mesh lathe(const std::vector<std::pair<float, float>>& profile, Color c, int segments = 20);
// Piece kinds: King 0, Queen 1, Rook 2, Knight 3, Bishop 4, Pawn 5; about 3 units high.
Mesh chess_piece(int kind, Color c);
Mesh kessa();  // the character: body, head, arms, legs
Mesh ball();   // a football, panels in two colours
Mesh star(float size, Color c);
// 8 x 8 squares in the x-z plane on a dark base; the light squares in `light`.
Mesh checkerboard(Vec3 size, Color light, Color dark);

// By the name a scene document gives ("box", "sphere", "capsule", "chess", "kessa", "ball", "star", "checkerboard"); false when unknown.
bool by_name(const std::string& kind, Vec3 size, Color c, int piece, Mesh& out);

}  // namespace quillo::mesh
