#pragma once
// A lesson clip's picture: one colour emoji on a clear square, with a soft shadow, as a PNG
// that the clip maker lays over its slides (ffmpeg's own text drawing has no colour emoji).

#include <string>

#include "tools/bake/draw.h"

namespace quillo::bake {

// False with a reason when the emoji cannot be drawn or the file cannot be written.
bool write_emoji_png(Glyphs& g, const std::string& emoji, int side, const std::string& path, std::string& why);

}  // namespace quillo::bake
