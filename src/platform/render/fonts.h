#pragma once
// The fonts the renderer draws with: Noto Sans (regular, bold), Noto Color Emoji, and DejaVu Sans
// when Noto is not installed. A font that cannot be found or opened is logged once and then
// left out; text drawn without a font is simply not drawn.

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace quillo {

struct FontPaths {
  // Candidates in order of preference; the first file that exists is used.
  std::vector<std::string> regular;
  std::vector<std::string> bold;
  std::vector<std::string> emoji;
  // Where Debian puts fonts-noto-core, fonts-noto-color-emoji and fonts-dejavu-core.
  static FontPaths debian();
};

class FontLibrary {
 public:
  explicit FontLibrary(FontPaths paths = FontPaths::debian());
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The text font at a pixel size (clamped to 1..kMaxPixelSize); bold falls back to regular.
  // nullptr when no text font could be opened.
  TTF_Font* text(int pixel_size, bool bold);
  // A font to measure with at a size: the open one when there is one, else a face kept for
  // measuring and set to that size (good until the next call). Fitting a text to its box tries
  // several sizes; opening a font for each would cost far more than sizing one. `text` at the
  // size fitting ended on takes that font over.
  TTF_Font* measuring(int pixel_size, bool bold);
  // Noto Color Emoji at its one bitmap size (kEmojiSize); nullptr when missing.
  TTF_Font* emoji();

  const std::string& regular_path() const { return regular_; }
  const std::string& bold_path() const { return bold_; }
  const std::string& emoji_path() const { return emoji_path_; }

  static constexpr int kEmojiSize = 109;  // the strike size of the CBDT font
  static constexpr int kMaxPixelSize = 1024;

 private:
  TTF_Font* open(const std::string& path, int size);

  std::string regular_, bold_, emoji_path_;
  bool ttf_ready_ = false;
  TTF_Font* emoji_ = nullptr;
  bool emoji_tried_ = false;
  // Open text fonts by (bold, size), least recently used at the back.
  using Key = std::pair<bool, int>;
  std::list<std::pair<Key, TTF_Font*>> lru_;
  std::map<Key, std::list<std::pair<Key, TTF_Font*>>::iterator> open_;
  struct Sized {
    TTF_Font* font = nullptr;
    int size = 0;
  };
  Sized measuring_[2];  // regular, bold
  std::set<std::string> failed_;  // paths that would not open: logged once, not retried
  // Font files mapped once and kept until every font made from them is closed: FreeType reads
  // its tables and glyphs from memory rather than through a seek and a read each.
  struct Mapped {
    void* data = nullptr;
    size_t size = 0;
  };
  std::map<std::string, Mapped> mapped_;
};

}  // namespace quillo
