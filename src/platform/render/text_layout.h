#pragma once
// Lays out and rasterises a block of text: explicit line breaks, word wrap at a width, shrink to
// fit a box, emoji runs drawn with the emoji font and scaled to the line height.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// Code points drawn as emoji on their own (Unicode's emoji presentation).
bool is_emoji(char32_t cp);
// Code points that glue onto what comes before them: ZWJ, the variation selectors, the keycap
// mark, tags, skin tones.
bool is_emoji_joiner(char32_t cp);
// Whether the code point at `i` belongs to an emoji the emoji font draws: one with emoji
// presentation, a base that VS16 or a keycap mark makes one, what a ZWJ joins on, and the joiners
// of an emoji (`after_emoji`: the code point before was drawn as one). VS15 keeps a base as text.
bool emoji_at(std::u32string_view cps, size_t i, bool after_emoji);

// Where lines may break in a text, from ICU's line rules, and where its characters (grapheme
// clusters) begin, for the rare word split inside. Found once per text; the wrap below may run
// at many sizes.
struct Breaks {
  std::vector<size_t> line;   // code point indices a line may start at, ascending
  std::vector<size_t> chars;  // cluster starts, ascending, with the text's size at the end
};
Breaks find_breaks(std::u32string_view cps);

// A line of code points [begin, end), without the spaces it broke at.
struct Line {
  size_t begin, end;
};
// The one word wrapper: '\n' ends a line, and lines break where `breaks` allow as late as
// `width(begin, end)` stays within `max_w` (0: never). A word wider than a whole line stays whole
// unless `split_words`, which breaks it between characters.
using Measure = std::function<double(size_t begin, size_t end)>;
std::vector<Line> wrap(std::u32string_view cps, const Breaks& breaks, double max_w, const Measure& width, bool split_words);
}  // namespace textlayout

}  // namespace quillo
