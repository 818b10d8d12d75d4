#pragma once
// The picture dictionary's sources (assets/content/vocabulary/NN-key.json, one file per
// category, in file-name order) and the packaged category file made from them.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillo::bake {

// What a picture shows: an emoji glyph, or a drawing of the word itself
// ("swatch #RRGGBB", "numeral 7", "shape triangle", "calendar MON").
struct Art {
  std::string emoji;
  std::string draw;
};

struct Card {
  std::string word;  // as printed; a real line break where the picture breaks the line
  Art art;
  std::string say;   // what the voice says (the word on one line unless the source gives it)
  std::string name;  // base name of the card's pictures and sound, unique in the whole set
};

struct Category {
  std::string key;     // from the file name: "classroom" for 01-classroom.json
  std::string title;
  std::string colour;  // "#RRGGBB", the colour of the category's cards
  Art icon;
  std::vector<Card> cards;
  std::string source;  // file name, for messages
};

inline constexpr size_t kMaxCategories = 28;      // the menu's button slots
inline constexpr size_t kMaxCardsPerCategory = 98;  // the board's slots besides the plus tile

// Reads and checks every source file of `dir`. On failure returns false and fills `errors`
// with one line per fault, each naming its file and card.
bool load_content(const std::string& dir, std::vector<Category>& out, std::vector<std::string>& errors);

// Checks one category given as JSON (as read from `source`); appends faults to `errors`.
Category parse_category(const nlohmann::json& j, const std::string& key, const std::string& source,
                        std::vector<std::string>& errors);

// "pencil sharpener" → "pencil_sharpener"; ASCII letters and digits only, lower case.
std::string slug(const std::string& text);

// The packaged category file's text: a JSON array of {"title", "foto", "card"}, each card
// {"imagem", "texto", "audio"}; a line break in a word is written as backslash and n.
std::string category_file(const std::vector<Category>& cats);

// File names inside the packaged assets.
std::string icon_file(const Category& c);    // icones/<key>.png
std::string tile_file(const Card& c);        // fotos/<name>.png
std::string large_file(const Card& c);       // fotos/<name>_GD.png
std::string sound_file(const Card& c);       // audio/<name>.ogg
inline constexpr const char* kPlusTileName = "mycard_img";

}  // namespace quillo::bake
