#pragma once
// The dictionary's pictures: a card of the category's colour with one emoji glyph (Noto Color
// Emoji) or a drawing of the word, and on the large picture the word below it.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "tools/bake/canvas.h"
#include "tools/bake/content.h"

typedef struct _TTF_Font TTF_Font;

namespace quillo::bake {

struct Bitmap {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;  // straight RGBA, rows from the top
};

inline constexpr int kTileSide = 512;
inline constexpr int kLargeWidth = 750;
inline constexpr int kLargeHeight = 1334;
inline constexpr int kIconSide = 256;

// The two fonts the pictures use. SDL_ttf is not made for threads: every call goes through
// one lock, and the drawing around it runs in parallel.
class Glyphs {
 public:
  Glyphs(std::string emoji_font, std::string text_font);
  ~Glyphs();
  Glyphs(const Glyphs&) = delete;
  Glyphs& operator=(const Glyphs&) = delete;

  // False (with `error`) when a font cannot be opened.
  bool ready(std::string* error) const;
  // The emoji as one colour glyph; false with a reason when the font lacks a code point or
  // the sequence does not join into one glyph.
  bool emoji(const std::string& e, Bitmap& out, std::string& why);
  // One line of text in the bold text font at a pixel size, in a colour.
  Bitmap text(const std::string& line, int px, Rgba colour);
  // Width and height of a line at a pixel size.
  std::pair<int, int> measure(const std::string& line, int px);

  const std::string& emoji_font() const { return emoji_path_; }
  const std::string& text_font() const { return text_path_; }

 private:
  std::mutex lock_;
  std::string emoji_path_, text_path_;
  TTF_Font* emoji_ = nullptr;
  TTF_Font* text_ = nullptr;
  std::string error_;
};

// Checks that an art can be drawn (the emoji glyph exists and is one glyph).
bool check_art(Glyphs& g, const Art& art, std::string& why);

// Each gives false with a reason when the art cannot be drawn (see check_art).
bool draw_tile(Glyphs& g, const Art& art, Rgba colour, Picture& out, std::string& why);
bool draw_large(Glyphs& g, const Art& art, Rgba colour, const std::string& word, Picture& out, std::string& why);
bool draw_icon(Glyphs& g, const Art& art, Rgba colour, Picture& out, std::string& why);
Picture draw_plus_tile();

}  // namespace quillo::bake
