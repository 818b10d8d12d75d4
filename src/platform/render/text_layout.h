#pragma once
// Lays out and rasterises a block of text: explicit line breaks, word wrap at a width, shrink to
// fit a box, emoji runs drawn with the emoji font and scaled to the line height.

#include <string>
#include <string_view>

#include "platform/scene/geometry.h"
#include "platform/scene/view.h"

struct SDL_Surface;

namespace quillo {

class FontLibrary;

struct TextRequest {
  int px = 48;  // wanted pixel size
  bool bold = false;
  Color color;  // rgb only; alpha is applied when the block is drawn
  HAlign align = HAlign::center;
  bool wrap = true;
  bool fit = false;
  int box_w = 0, box_h = 0;  // pixels; 0 means unbounded
  // Fitting that would go below this size splits long words across lines instead.
  int min_px = 0;
};

// The smallest text, in layout units, once fitted to its box. A phone's 1536-unit canvas spans
// about 411 dp, so 14 sp is about 52 units there; a tablet's spans about 768 dp and 36 is plenty.
inline constexpr float kPhoneSmallestTextUnits = 52;
inline constexpr float kTabletSmallestTextUnits = 36;
constexpr float smallest_text_units(bool tablet_layout) {
  return tablet_layout ? kTabletSmallestTextUnits : kPhoneSmallestTextUnits;
}

struct TextBlock {
  SDL_Surface* surface = nullptr;  // ARGB8888, owned by the caller; nullptr when nothing to draw
  int px = 0;                      // the pixel size used after fitting
  int lines = 0;
  int line_h = 0;  // pixels between baselines
};

TextBlock render_text_block(FontLibrary& fonts, std::string_view text, const TextRequest& req);

namespace textlayout {
// Code points of UTF-8 text: ill-formed parts become U+FFFD, tabs become spaces, other control
// characters except '\n' are dropped. At most `limit` code points are kept.
std::u32string decode(std::string_view s, size_t limit = 20000);
// Code points that only the emoji font draws well, and the ones that glue onto a preceding emoji.
bool is_emoji(char32_t cp);
bool is_emoji_joiner(char32_t cp);
}  // namespace textlayout

}  // namespace quillo
