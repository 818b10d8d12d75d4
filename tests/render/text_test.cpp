// Text: stays in its box (wrapping, shrinking to fit), aligns, survives bad UTF-8 and missing fonts.

#include <fstream>

#include <SDL.h>

#include "platform/render/fonts.h"
#include "platform/render/text_layout.h"
#include "platform/text/utf8.h"
#include "render/render_fixture.h"

namespace quillo::render_test {
namespace {

// The box every case uses: x 80..320, y 100..200.
constexpr int kL = 80, kB = 100, kR = 320, kT = 200;

struct TextCase {
  const char* name;
  std::string text;
  float size;
};

class TextInBox : public RenderTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextInBox, DrawsInsideTheBoxAndNowhereElse) {
  label(nullptr, {200, 150}, {240, 100}, GetParam().text, GetParam().size);
  draw();
  const InkCount c = ink(kL, kB, kR, kT);
  EXPECT_GT(c.inside, 20);
  EXPECT_EQ(c.outside, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Render, TextInBox,
    ::testing::Values(
        TextCase{"short", "Hello", 32},
        TextCase{"paragraph", "Quem está estudando hoje? Escolha o seu nome na lista para começar a aula.", 64},
        TextCase{"lines", "one\ntwo\nthree\nfour\nfive\nsix", 48},
        TextCase{"emoji", "Muito bem \xF0\x9F\x98\x80 great \xE2\x9C\xA8 \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 48},
        TextCase{"invalid_utf8", "caf\xC3 \xFF\xFE ok \xE2\x82", 48},
        TextCase{"nul_and_controls", std::string("a\0b\x01\tc\r\n", 9), 48},
        TextCase{"huge_size", "Big", 5000},
        TextCase{"one_long_word", "Pneumoultramicroscopicossilicovulcanoconiótico", 48}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RenderTest, EmptyTextDrawsNothing) {
  label(nullptr, {200, 150}, {240, 100}, "", 48);
  label(nullptr, {200, 150}, {240, 100}, "\n\n  ", 48);
  draw();
  EXPECT_EQ(ink(0, 0, W, H).inside, 0);
}

struct AlignCase {
  HAlign h;
  VAlign v;
};

class TextAlign : public RenderTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(TextAlign, InkSitsWhereTheAlignmentSays) {
  View* v = label(nullptr, {200, 150}, {240, 100}, "Olá", 32);
  v->text->align = GetParam().h;
  v->text->valign = GetParam().v;
  draw();
  const InkCount c = ink(kL, kB, kR, kT);
  ASSERT_GT(c.inside, 20);
  switch (GetParam().h) {
    case HAlign::left: EXPECT_LT(c.min_x, kL + 6); break;
    case HAlign::right: EXPECT_GT(c.max_x, kR - 6); break;
    case HAlign::center: EXPECT_NEAR((c.min_x + c.max_x) / 2.0, 200, 5); break;
  }
  switch (GetParam().v) {
    case VAlign::top: EXPECT_GT(c.max_y, kT - 16); break;
    case VAlign::bottom: EXPECT_LT(c.min_y, kB + 16); break;
    case VAlign::middle: EXPECT_NEAR((c.min_y + c.max_y) / 2.0, 150, 6); break;
  }
}

INSTANTIATE_TEST_SUITE_P(Render, TextAlign,
                         ::testing::Values(AlignCase{HAlign::left, VAlign::top}, AlignCase{HAlign::right, VAlign::bottom},
                                           AlignCase{HAlign::center, VAlign::middle}));

TEST_F(RenderTest, WrappingUsesLinesAndFitOnlyShrinksWhenAsked) {
  const std::string words = "the quick brown fox jumps over the lazy dog again and again";
  View* wrapped = label(nullptr, {200, 150}, {240, 100}, words, 48);
  draw();
  const InkCount w = ink(kL, kB, kR, kT);
  wrapped->text->wrap = false;
  draw();
  const InkCount one = ink(kL, kB, kR, kT);
  EXPECT_EQ(one.outside, 0);
  EXPECT_GT(w.max_y - w.min_y, 2 * (one.max_y - one.min_y)) << "wrapped text did not take several lines";

  wrapped->text->text = "Hi";
  wrapped->text->fit = false;
  wrapped->size = {10, 10};
  draw();
  EXPECT_GT(ink(195, 145, 205, 155).outside, 100) << "a text that is not to fit keeps its size";
}

TEST_F(RenderTest, ChangingTextOrColourRedraws) {
  View* v = label(nullptr, {200, 150}, {240, 100}, "IIIIIIII", 64);
  v->text->color = kBlue;
  draw();
  auto dominant = [&] {
    int reds = 0, blues = 0;
    for (int y = kB; y < kT; ++y)
      for (int x = kL; x < kR; ++x) {
        const Color c = at(x, y);
        reds += c.r > 180 && c.b < 100;
        blues += c.b > 180 && c.r < 100;
      }
    return std::pair{reds, blues};
  };
  EXPECT_GT(dominant().second, 100);
  v->text->color = kRed;
  draw();
  EXPECT_GT(dominant().first, 100);
  EXPECT_EQ(dominant().second, 0);
  const int before = ink(kL, kB, kR, kT).inside;
  v->text->text = "I";
  draw();
  EXPECT_LT(ink(kL, kB, kR, kT).inside, before / 2);
}

std::filesystem::path not_a_font_path() { return std::filesystem::temp_directory_path() / "quillo-render-not-a-font.ttf"; }

std::filesystem::path not_a_font() {
  std::ofstream(not_a_font_path()) << "this is not a font";
  return not_a_font_path();
}

class MissingFonts : public RenderTest {
 protected:
  MissingFonts() : RenderTest(FontPaths{{"/nonexistent/quillo/Regular.ttf", not_a_font().string()}, {"/nonexistent/quillo/Bold.ttf"}, {"/nonexistent/quillo/Emoji.ttf"}}) {}
  ~MissingFonts() override {
    std::error_code ec;
    std::filesystem::remove(not_a_font_path(), ec);
  }
};

TEST_F(MissingFonts, TextAndEmojiDrawNothingAndSayWhyOnce) {
  label(nullptr, {200, 150}, {240, 100}, "Hello", 48);
  View* bold = label(nullptr, {200, 50}, {240, 60}, "Bold", 48);
  bold->text->bold = true;
  View* e = add(nullptr, {50, 250}, {60, 60});
  e->image = ImageFacet{};
  e->image->emoji = "\xF0\x9F\x98\x80";
  draw();
  draw();
  EXPECT_EQ(ink(0, 0, W, H).inside, 0);
  EXPECT_EQ(logged("fonts: /nonexistent/quillo/Regular.ttf is missing"), 1);
  EXPECT_EQ(logged("fonts: cannot open"), 1);
  EXPECT_EQ(logged("fonts: no bold font found"), 1);
  EXPECT_EQ(logged("fonts: no emoji font found"), 1);
}

class FallbackFont : public RenderTest {
 protected:
  FallbackFont()
      : RenderTest(FontPaths{{"/nonexistent/quillo/Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}, {}, {}}) {}
};

TEST_F(FallbackFont, DrawsWithTheNextFontFound) {
  if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "no DejaVu Sans";
  View* v = label(nullptr, {200, 150}, {240, 100}, "Hello", 48);
  v->text->bold = true;  // no bold font: the regular one draws it
  draw();
  EXPECT_GT(ink(kL, kB, kR, kT).inside, 100);
  EXPECT_EQ(logged("using /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 1);
}

// A long word (an e-mail name) is split across lines rather than shrunk below the smallest size
// fitting may reach; short words are never split.
TEST(TextFit, LongWordsAreSplitBeforeTheyShrinkOutOfReading) {
  FontLibrary fonts;
  TextRequest req;
  req.px = 46;
  req.bold = true;
  req.fit = true;
  req.box_w = 400;
  req.box_h = 170;
  req.min_px = 36;
  auto block = [&](const std::string& t) {
    TextBlock b = render_text_block(fonts, t, req);
    if (b.surface) SDL_FreeSurface(b.surface);
    return b;
  };
  const TextBlock long_word = block("maria.eduarda.albuquerque...");
  if (long_word.px == 0) GTEST_SKIP() << "no text font";
  EXPECT_GE(long_word.px, 36);
  EXPECT_GT(long_word.lines, 1);
  const TextBlock words = block("Maria Eduarda");
  EXPECT_EQ(words.px, 46);
  EXPECT_EQ(words.lines, 1);
  req.min_px = 0;  // without a floor the word is shrunk whole, as before
  const TextBlock shrunk = block("maria.eduarda.albuquerque...");
  EXPECT_LT(shrunk.px, 36);
  EXPECT_EQ(shrunk.lines, 1);
}

TEST(TextDecode, BadBytesBecomeReplacementCharactersAndControlsGo) {
  using textlayout::decode;
  EXPECT_EQ(decode("a\xFF" "b\tc\rd\x01\n"), U"a\uFFFDb cd\n");
  EXPECT_EQ(decode("ok \xE2\x82"), U"ok \uFFFD");  // cut short at the end: one part
  EXPECT_EQ(decode("\xF0\x9F\x98\x80\xC3\xA9"), U"\U0001F600\u00E9");
  EXPECT_EQ(decode("abcdef", 3), U"abc");
  std::string back;
  for (char32_t c : decode("Olá \xF0\x9F\x98\x80")) text::append(back, c);
  EXPECT_EQ(back, "Olá \xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace quillo::render_test
