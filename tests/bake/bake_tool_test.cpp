// The bake itself: the same bytes on every run, only changed cards remade, stale files gone,
// and a clear refusal of what it cannot make.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fixture.h"
#include "tools/bake/bake.h"
#include "tools/bake/canvas.h"
#include "tools/bake/landmark.h"

namespace fs = std::filesystem;
using quillo::testing::TempDir;

namespace {

// What the build itself baked, used as the reference for a fresh bake.
const fs::path kAssets = fs::path(QUILLO_BINARY_DIR) / "assets";

// Reads the raw bytes. A file that cannot be opened gives an empty string rather than an error, so
// a caller that depends on the file being there checks that separately.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces any earlier content, which is how the tests edit a category between two bakes.
void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The log is kept beside the return code because the tests read the counts and refusals from its
// text.
struct Outcome {
  int rc;
  std::string log;
};

Outcome bake(const std::string& content, const std::string& out, const std::string& cache, const std::string& only = {}) {
  quillo::bake::Options o;
  o.content = content;
  o.out = out;
  o.cache = cache;
  o.only = only;
  std::ostringstream log;
  const int rc = quillo::bake::bake(o, log);
  return {rc, log.str()};
}

// The cards text goes between the square brackets as it stands, so it holds one card object or
// several separated by commas. The icon is fixed, which keeps it out of the changes between bakes.
std::string category(const std::string& cards, const std::string& colour = "#3BA7F2") {
  return R"({"title": "Test", "colour": ")" + colour + R"(", "icon": {"draw": "shape star"}, "cards": [)" + cards + "]}";
}

}  // namespace

// A category of each kind of picture: emoji (scaled, with a shadow), shapes (polygons and their
// outlines), calendars (text) and colour swatches (circles, rings).
TEST(Bake, AFreshBakeGivesTheBuildsBytesAndASecondChangesNothing) {
  struct Category {
    const char* key;
    size_t cards;
  };
  // Only the first element names its type; that is enough for the loop to deduce the list, and the
  // others are converted to it.
  for (const Category c : {Category{"classroom", 12}, {"shapes", 10}, {"days", 8}, {"colours", 11}}) {
    SCOPED_TRACE(c.key);
    // A new directory for each category, so the first bake finds neither output nor cache to
    // reuse.
    TempDir tmp;
    const std::string out = tmp.path() + "/out", cache = tmp.path() + "/cache";
    Outcome first = bake(QUILLO_CONTENT_DIR, out, cache, c.key);
    ASSERT_EQ(first.rc, 0) << first.log;
    size_t compared = 0;
    // Walks the fresh output and not the build's folders, which also hold the files of the other
    // categories. Missing output would go unnoticed here, so the count after the loop covers it.
    for (const char* dir : {"fotos", "icones", "audio"})
      for (const auto& e : fs::directory_iterator(fs::path(out) / dir)) {
        const fs::path built = kAssets / dir / e.path().filename();
        ASSERT_TRUE(fs::exists(built)) << built;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print the bytes of both files on a
        // mismatch.
        EXPECT_TRUE(slurp(e.path()) == slurp(built)) << e.path().filename() << " differs from the build's";
        ++compared;
      }
    // Each card has a tile, a large picture and a sound. For classroom that is 12 * 3 + 2 = 38
    // files.
    EXPECT_EQ(compared, c.cards * 3 + 2);  // the category's cards, its icon and the plus tile

    const fs::path tile = fs::path(out) / "fotos" / "mycard_img.png";
    // A rewrite with the same bytes would not show in the contents, so the write time is compared
    // across the second bake.
    const auto stamp = fs::last_write_time(tile);
    Outcome second = bake(QUILLO_CONTENT_DIR, out, cache, c.key);
    ASSERT_EQ(second.rc, 0) << second.log;
    EXPECT_NE(second.log.find("made 0 pictures and 0 sounds"), std::string::npos) << second.log;
    EXPECT_NE(second.log.find("copied 0, removed 0"), std::string::npos) << second.log;
    EXPECT_EQ(fs::last_write_time(tile), stamp);
  }
}

TEST(Bake, RemakesOnlyChangedCardsAndDropsRemovedOnes) {
  TempDir tmp;
  const std::string content = tmp.path() + "/content", out = tmp.path() + "/out", cache = tmp.path() + "/cache";
  put(content + "/01-test.json", category(R"({"word": "red", "draw": "swatch #FF0000"}, {"word": "cat", "emoji": "🐱"})"));
  Outcome r = bake(content, out, cache);
  ASSERT_EQ(r.rc, 0) << r.log;
  // Two cards with a tile and a large picture each make 4, and the category icon and the plus tile
  // bring it to 6. Each card has one sound.
  EXPECT_NE(r.log.find("made 6 pictures and 2 sounds"), std::string::npos) << r.log;
  const std::string cat_tile = slurp(out + "/fotos/test_cat.png");
  // Stands in the output folder but belongs to no card, to show that the clean-up goes by what the
  // bake made and not by what the cards name.
  put(out + "/fotos/hand_made.png", "copied from the source assets");

  // A new word on the first card: its large picture and its sound, nothing else.
  put(content + "/01-test.json", category(R"({"word": "red\napple", "draw": "swatch #FF0000", "name": "red"}, {"word": "cat", "emoji": "🐱"})"));
  r = bake(content, out, cache);
  ASSERT_EQ(r.rc, 0) << r.log;
  // The name field keeps the card's files at test_red although its word is now longer, so nothing
  // is made under a new name. The drawing is unchanged, so the small tile stays as it is.
  EXPECT_NE(r.log.find("made 1 pictures and 1 sounds"), std::string::npos) << r.log;
  // The real line break in the source is packaged as an escaped backslash followed by n. Once the
  // JSON is parsed, the text holds those two characters and no line break.
  EXPECT_NE(slurp(out + "/MyData.json").find(R"("texto": "red\\napple")"), std::string::npos);

  // A card taken out leaves no files behind, in the output or the cache; files the bake did
  // not make stay.
  put(content + "/01-test.json", category(R"({"word": "cat", "emoji": "🐱"})"));
  r = bake(content, out, cache);
  ASSERT_EQ(r.rc, 0) << r.log;
  // The three are the red card's tile, large picture and sound, the same files the loop below
  // looks for.
  EXPECT_NE(r.log.find("removed 3"), std::string::npos) << r.log;
  for (const char* f : {"/fotos/test_red.png", "/fotos/test_red_GD.png", "/audio/test_red.ogg"}) {
    EXPECT_FALSE(fs::exists(out + f)) << f;
    EXPECT_FALSE(fs::exists(cache + f)) << f;
  }
  EXPECT_EQ(slurp(out + "/fotos/test_cat.png"), cat_tile);
  EXPECT_TRUE(fs::exists(out + "/fotos/hand_made.png")) << "the bake removed a file it did not make";
}

TEST(Bake, RefusesWhatItCannotMakeAndSaysWhere) {
  struct Case {
    const char* what;
    std::string source;
    const char* message;
  };
  const Case cases[] = {
      {"missing emoji glyph", category(R"({"word": "thing", "emoji": "\uE000"})"), "has no glyph for U+E000"},
      {"unsayable word", category(R"({"word": "sushi", "emoji": "🍣", "say": "寿司"})"), "the voice cannot say"},
      {"emoji and drawing", category(R"({"word": "red", "emoji": "🍎", "draw": "swatch #FF0000"})"), "give either"},
      {"unknown drawing", category(R"({"word": "cube", "draw": "shape cube"})"), "unknown shape"},
      {"bad colour", category(R"({"word": "cat", "emoji": "🐱"})", "blue"), "\"colour\" must be #RRGGBB"},
      {"same file name", category(R"({"word": "cat", "emoji": "🐱"}, {"word": "Cat!", "emoji": "🐈"})"),
       "two cards make the file name \"test_cat\""},
      {"backslash-n typed", category(R"({"word": "ice\\ncream", "emoji": "🍦"})"), "write the line break as a real one"},
      {"not JSON", "{\"title\": ", "not valid JSON"},
  };
  for (const auto& c : cases) {
    // With a new output directory for each case, a MyData.json found at the end can only come from
    // the failed bake.
    TempDir tmp;
    put(tmp.path() + "/content/01-test.json", c.source);
    Outcome r = bake(tmp.path() + "/content", tmp.path() + "/out", tmp.path() + "/cache");
    EXPECT_EQ(r.rc, 1) << c.what;
    EXPECT_NE(r.log.find("01-test.json"), std::string::npos) << c.what << ": the message names no file: " << r.log;
    EXPECT_NE(r.log.find(c.message), std::string::npos) << c.what << ": " << r.log;
    EXPECT_FALSE(fs::exists(tmp.path() + "/out/MyData.json")) << c.what << ": a failed bake packaged a category file";
  }
}

TEST(Bake, RefusesMoreCategoriesThanTheMenuHolds) {
  TempDir tmp;
  // 29 is one more than the limit. Each card gets its own name, so the category count is the only
  // thing to refuse: for i = 3 the file is 03-c3.json and its card is named cat3.
  for (int i = 1; i <= 29; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/content/%02d-c%d.json", i, i);
    put(tmp.path() + name, category(R"({"word": "cat", "emoji": "🐱", "name": "cat)" + std::to_string(i) + "\"}"));
  }
  Outcome r = bake(tmp.path() + "/content", tmp.path() + "/out", tmp.path() + "/cache");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.log.find("29 categories, the menu holds at most 28"), std::string::npos) << r.log;
}

// The lesson's landmark drawings: each one draws the same pixels every run; an unknown name or
// an impossible size is refused with a reason.
TEST(Bake, LandmarkDrawingsAreStableAndRefuseWhatTheyCannotDraw) {
  // Without this an empty list would let the loop below pass with nothing drawn.
  ASSERT_FALSE(quillo::bake::landmark_names().empty());
  for (const std::string& name : quillo::bake::landmark_names()) {
    quillo::Picture a, b;
    std::string why;
    ASSERT_TRUE(quillo::bake::draw_landmark(name, 96, a, why)) << name << ": " << why;
    ASSERT_TRUE(quillo::bake::draw_landmark(name, 96, b, why)) << name;
    EXPECT_EQ(a.rgba, b.rgba) << name;
    EXPECT_EQ(a.width, 96);
    size_t clear = 0;
    // Starts at byte 3 and steps by 4, so it reads the alpha of each RGBA pixel and counts the
    // fully clear ones.
    for (size_t k = 3; k < a.rgba.size(); k += 4) clear += a.rgba[k] == 0;
    EXPECT_GT(clear, 0u) << name << " leaves its background clear for the card's sky";
  }
  quillo::Picture p;
  std::string why;
  EXPECT_FALSE(quillo::bake::draw_landmark("machu_picchu", 96, p, why));
  EXPECT_NE(why.find("machu_picchu"), std::string::npos) << why;
  EXPECT_FALSE(quillo::bake::draw_landmark("eiffel_tower", 0, p, why));
  EXPECT_NE(why.find("side"), std::string::npos) << why;
}

// The canvas hands over straight colour in the project's row order: a colour drawn opaque comes
// out exact, a half-clear one keeps its colour, rows drawn at the top end up last.
TEST(Bake, CanvasGivesExactColoursInThePicturesRowOrder) {
  using quillo::bake::Rgba;
  quillo::bake::Canvas c(40, 20);
  c.rounded_rect(0, 0, 40, 10, 0, Rgba::hex(0x3BA7F2));         // the top half
  c.rounded_rect(0, 10, 20, 20, 0, Rgba::hex(0xF25C54, 0.5f));  // bottom left, half clear
  const quillo::Picture p = c.picture();
  ASSERT_EQ(p.width, 40);
  ASSERT_EQ(p.height, 20);
  auto px = [&](int x, int row) {
    const uint8_t* q = &p.rgba[(static_cast<size_t>(row) * 40 + static_cast<size_t>(x)) * 4];
    return std::array<int, 4>{q[0], q[1], q[2], q[3]};
  };
  EXPECT_EQ(px(30, 15), (std::array<int, 4>{0x3B, 0xA7, 0xF2, 255})) << "the top of the drawing is the last row";
  const auto half = px(5, 5);
  // Half of 255 is 127.5, expected here as 128. The colour may be off by 2 from rounding, but a
  // value still multiplied by alpha would fail clearly: 0xF2 is 242 and would come out near 121.
  EXPECT_EQ(half[3], 128);
  EXPECT_NEAR(half[0], 0xF2, 2);
  EXPECT_NEAR(half[1], 0x5C, 2);
  EXPECT_NEAR(half[2], 0x54, 2);
  EXPECT_EQ(px(30, 5), (std::array<int, 4>{0, 0, 0, 0})) << "what nothing covers stays clear";
}
