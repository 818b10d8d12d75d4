#pragma once
// Drawings of the lesson's landmarks that no emoji shows (the Eiffel Tower, the Grand Canyon, ...):
// flat shapes on a clear square, made with the bake's canvas, for the lesson's cards and clips.

#include <string>
#include <vector>

#include "platform/picture/picture.h"

namespace quillo::bake {

// The names that can be drawn ("eiffel_tower", "grand_canyon", ...).
const std::vector<std::string>& landmark_names();
// False with a reason for an unknown name or a side outside 16..4096.
bool draw_landmark(const std::string& name, int side, Picture& out, std::string& why);

}  // namespace quillo::bake
