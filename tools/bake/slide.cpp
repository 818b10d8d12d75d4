/*
 * Fits an emoji's bitmap into a square canvas, paints the shadow first so that the glyph covers
 * it, and saves the result as a PNG, stopping with a reason at the first step that fails.
 */
#include "tools/bake/slide.h"

#include <algorithm>

#include "tools/bake/canvas.h"

namespace quillo::bake {

bool write_emoji_png(Glyphs& g, const std::string& emoji, int side, const std::string& path, std::string& why) {
  if (side < 16 || side > 4096) {
    why = "a picture side of " + std::to_string(side) + " pixels";
    return false;
  }
  Bitmap b;
  if (!g.emoji(emoji, b, why)) return false;
  Canvas c(side, side);
  // Room for the shadow below: the glyph takes 90 % of the square.
  const float box = static_cast<float>(side) * 0.9f;
  // The longer edge sets the scale, which keeps the proportions: at side 512, a 100 by 50 glyph
  // becomes 460.8 by 230.4.
  const float s = box / static_cast<float>(std::max(b.w, b.h));
  const float w = static_cast<float>(b.w) * s, h = static_cast<float>(b.h) * s;
  const float x = (static_cast<float>(side) - w) / 2, y = (static_cast<float>(side) - h) / 2 - box * 0.02f;
  c.image_shadow(b.rgba, b.w, b.h, x, y, w, h, 0, box * 0.035f, std::max(2, side / 60), Rgba{0, 0, 0, 0.28f});
  c.image(b.rgba, b.w, b.h, x, y, w, h);
  if (!save_png(path, c.picture())) {
    why = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace quillo::bake
