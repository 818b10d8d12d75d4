// Text: stays in its box (wrapping, shrinking to fit), aligns, survives bad UTF-8 and missing fonts.

#include <fstream>
#include <iterator>
#include <vector>

#include <SDL.h>

#include "platform/render/fonts.h"
#include "platform/render/text_layout.h"
#include "platform/text/utf8.h"
#include "render/render_fixture.h"

namespace quillo::render_test {
namespace {

// The box every case uses: x 80..320, y 100..200.
constexpr int kL = 80, kB = 100, kR = 320, kT = 200;

// The text is a std::string so that a case can hold NUL bytes. The name becomes the test's suffix,
// so it must be unique and made of letters, digits and underscores.
struct TextCase {
  const char* name;
  std::string text;
  float size;
};

class TextInBox : public RenderTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextInBox, DrawsInsideTheBoxAndNowhereElse) {
  // Centre (200, 150) with size 240 by 100 spans x 80..320 and y 100..200, the box that kL, kB, kR
  // and kT describe; change them together.
  label(nullptr, {200, 150}, {240, 100}, GetParam().text, GetParam().size);
  draw();
  const InkCount c = ink(kL, kB, kR, kT);
  // Without this floor a renderer that drew nothing would pass the check on outside ink.
  EXPECT_GT(c.inside, 20);
  EXPECT_EQ(c.outside, 0);
}

// The harder inputs: a size of 5000 in a box 100 high has to shrink; invalid_utf8 has a lead byte
// without its continuation, two bytes that UTF-8 never uses and a sequence cut off at the end. The
// explicit length 9 keeps the string from stopping at its first NUL: it takes the eight characters
// written and the literal's own terminator.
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
        TextCase{"one_long_word", "Pneumoultramicroscopicossilicovulcanoconiótico", 48},
        TextCase{"emoji_sequences", "Parab\xC3\xA9ns \xE2\x9D\xA4\xEF\xB8\x8F 1\xEF\xB8\x8F\xE2\x83\xA3 \xF0\x9F\x87\xA7\xF0\x9F\x87\xB7 "
                                    "\xF0\x9F\x8F\x83\xE2\x80\x8D\xE2\x99\x80\xEF\xB8\x8F", 48},
        TextCase{"bilingual", "Não foi possível guardar a foto · The photo could not be saved", 48}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RenderTest, EmptyTextDrawsNothing) {
  label(nullptr, {200, 150}, {240, 100}, "", 48);
  // Line breaks and spaces take up room but have no ink, so one count over the whole screen judges
  // both labels.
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
  // Three letters at size 32 leave free room in both directions, so a wrong alignment moves the
  // ink well past the tolerances below.
  View* v = label(nullptr, {200, 150}, {240, 100}, "Olá", 32);
  v->text->align = GetParam().h;
  v->text->valign = GetParam().v;
  draw();
  const InkCount c = ink(kL, kB, kR, kT);
  // An assertion that stops the test, since the extremes compared below mean little when hardly
  // any ink was found.
  ASSERT_GT(c.inside, 20);
  switch (GetParam().h) {
    case HAlign::left: EXPECT_LT(c.min_x, kL + 6); break;
    case HAlign::right: EXPECT_GT(c.max_x, kR - 6); break;
    case HAlign::center: EXPECT_NEAR((c.min_x + c.max_x) / 2.0, 200, 5); break;
  }
  // Here y grows upwards, so top alignment is seen in the largest y. The margins are wider than
  // the horizontal ones because letters do not fill the height of their line: this text, for one,
  // has nothing below the baseline.
  switch (GetParam().v) {
    case VAlign::top: EXPECT_GT(c.max_y, kT - 16); break;
    case VAlign::bottom: EXPECT_LT(c.min_y, kB + 16); break;
    case VAlign::middle: EXPECT_NEAR((c.min_y + c.max_y) / 2.0, 150, 6); break;
  }
}

// Three pairs are enough to reach every branch of both switches once; the two directions are
// checked separately.
INSTANTIATE_TEST_SUITE_P(Render, TextAlign,
                         ::testing::Values(AlignCase{HAlign::left, VAlign::top}, AlignCase{HAlign::right, VAlign::bottom},
                                           AlignCase{HAlign::center, VAlign::middle}));

TEST_F(RenderTest, WrappingUsesLinesAndFitOnlyShrinksWhenAsked) {
  const std::string words = "the quick brown fox jumps over the lazy dog again and again";
  View* wrapped = label(nullptr, {200, 150}, {240, 100}, words, 48);
  draw();
  const InkCount w = ink(kL, kB, kR, kT);
  // The same view is changed and drawn again, so the renderer also has to notice that the layout
  // setting differs.
  wrapped->text->wrap = false;
  draw();
  const InkCount one = ink(kL, kB, kR, kT);
  // The 59 characters now share one line of 240 pixels, about 4 pixels each, so the text stays
  // inside only by shrinking far below 48.
  EXPECT_EQ(one.outside, 0);
  EXPECT_GT(w.max_y - w.min_y, 2 * (one.max_y - one.min_y)) << "wrapped text did not take several lines";

  wrapped->text->text = "Hi";
  wrapped->text->fit = false;
  // The box is now x 195..205 and y 145..155, only 100 pixels in area, so text at size 48 has to
  // spill well outside it.
  wrapped->size = {10, 10};
  draw();
  EXPECT_GT(ink(195, 145, 205, 155).outside, 100) << "a text that is not to fit keeps its size";
}

TEST_F(RenderTest, ChangingTextOrColourRedraws) {
  View* v = label(nullptr, {200, 150}, {240, 100}, "IIIIIIII", 64);
  v->text->color = kBlue;
  draw();
  // Counts pixels near full red and near full blue. The limits of 180 and 100 leave a gap, so no
  // pixel counts as both and blended edge pixels tend to count as neither.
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
  // Not one blue pixel may remain, which would show that the picture made for the old colour was
  // still being used.
  EXPECT_EQ(dominant().second, 0);
  const int before = ink(kL, kB, kR, kT).inside;
  v->text->text = "I";
  draw();
  // One letter in place of eight should leave far less ink; half is a loose limit that still fails
  // if the old text stays.
  EXPECT_LT(ink(kL, kB, kR, kT).inside, before / 2);
}

std::filesystem::path not_a_font_path() { return std::filesystem::temp_directory_path() / "quillo-render-not-a-font.ttf"; }

std::filesystem::path not_a_font() {
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // the path is handed out.
  std::ofstream(not_a_font_path()) << "this is not a font";
  return not_a_font_path();
}

class MissingFonts : public RenderTest {
 protected:
  // The regular list has one path that does not exist and one file that exists but is no font, to
  // reach both kinds of failure. The file is written while the base class's argument is being
  // built, so it is there before the fixture starts.
  MissingFonts() : RenderTest(FontPaths{{"/nonexistent/quillo/Regular.ttf", not_a_font().string()}, {"/nonexistent/quillo/Bold.ttf"}, {"/nonexistent/quillo/Emoji.ttf"}}) {}
  ~MissingFonts() override {
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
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
  // The second frame is what tests "once": a font that failed must be remembered, not tried and
  // logged again for each frame or label.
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
  // The path depends on the system's installed fonts, so its absence skips the test instead of
  // failing it.
  if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "no DejaVu Sans";
  View* v = label(nullptr, {200, 150}, {240, 100}, "Hello", 48);
  v->text->bold = true;  // no bold font: the regular one draws it
  draw();
  EXPECT_GT(ink(kL, kB, kR, kT).inside, 100);
  EXPECT_EQ(logged("using /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 1);
}

// Fitting measures with one font per face resized from size to size: a block fitted after others
// of other sizes and faces has the size and pixels it has when fitted first.
TEST(TextFit, ABlockFittedAfterOthersIsDrawnAsFresh) {
  TextRequest req;
  req.px = 40;
  req.color = {20, 30, 200, 255};
  req.fit = true;
  req.box_w = 260;
  req.box_h = 50;
  const std::string text = "Aprenda inglês brincando 🦉";
  // Returns the block's pixels as bytes, or nothing when no surface was made, which the caller
  // takes as having no font.
  auto pixels = [&](FontLibrary& fonts) {
    TextBlock b = render_text_block(fonts, text, req);
    std::vector<uint8_t> out;
    if (!b.surface) return out;
    for (int y = 0; y < b.surface->h; ++y) {
      const auto* row = static_cast<const uint8_t*>(b.surface->pixels) + y * b.surface->pitch;
      // Copies width times 4 bytes and not the pitch, since padding at the end of a row is not
      // part of the picture.
      out.insert(out.end(), row, row + b.surface->w * 4);
    }
    // The low byte of the width tells apart shapes with equal byte counts: 100 by 40 and 200 by 20
    // both give 16000 bytes.
    out.push_back(static_cast<uint8_t>(b.surface->w));
    SDL_FreeSurface(b.surface);
    return out;
  };
  FontLibrary fresh;
  const std::vector<uint8_t> first = pixels(fresh);
  if (first.empty()) GTEST_SKIP() << "no text font";
  FontLibrary used;
  // Sizes above, below and equal to the 40 under test. The even ones are bold and 13 is regular,
  // so both faces have been resized before the block is fitted again.
  for (const int px : {90, 13, 40, 64}) {
    TextRequest other = req;
    other.px = px;
    other.bold = px % 2 == 0;
    other.fit = true;
    other.box_w = 300;
    other.box_h = 60;
    TextBlock b = render_text_block(used, "Quillo, a long title that must shrink", other);
    if (b.surface) SDL_FreeSurface(b.surface);
  }
  EXPECT_EQ(pixels(used), first);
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
  // The request is captured by reference, so the later change of min_px takes effect. The surface
  // is freed before returning: callers may read px and lines but must not touch the surface.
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
  // Thirteen characters fit the 400 pixels at the size asked for, so the floor and the splitting
  // change nothing.
  EXPECT_EQ(words.px, 46);
  EXPECT_EQ(words.lines, 1);
  req.min_px = 0;  // without a floor the word is shrunk whole, as before
  const TextBlock shrunk = block("maria.eduarda.albuquerque...");
  EXPECT_LT(shrunk.px, 36);
  EXPECT_EQ(shrunk.lines, 1);
}

// Lines as text, wrapped with every code point one unit wide.
std::vector<std::u32string> wrapped(const std::u32string& t, double max_w, bool split_words) {
  std::vector<std::u32string> out;
  // Width is the number of code points from b up to but not including e, so max_w in the cases
  // below is a count of code points and needs no font.
  const auto width = [](size_t b, size_t e) { return static_cast<double>(e - b); };
  for (const textlayout::Line& l : textlayout::wrap(t, textlayout::find_breaks(t), max_w, width, split_words))
    out.push_back(t.substr(l.begin, l.end - l.begin));
  return out;
}

struct WrapCase {
  const char* name;
  std::u32string text;
  double max_w;
  bool split_words;
  std::vector<std::u32string> lines;
};

class TextWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(TextWrap, BreaksWhereTheLineRulesAllow) {
  EXPECT_EQ(wrapped(GetParam().text, GetParam().max_w, GetParam().split_words), GetParam().lines);
}

// A line may fill max_w exactly: "vindo," is 6 wide at 6. A width of 0 means no limit, so only
// newlines break. "Pronto! ·" would be 9 at a limit of 8, so the dot moves down. With accents at
// 3, a third code point would fit but would part a letter from its accent, so lines stop at 2. The
// joined emoji is 5 wide at a limit of 2 and overflows whole.
INSTANTIATE_TEST_SUITE_P(
    Text, TextWrap,
    ::testing::Values(
        WrapCase{"words", U"the quick brown fox", 10, false, {U"the quick", U"brown fox"}},
        WrapCase{"spaces_lead_stay_trail_go", U"  olá   mundo  ", 6, false, {U"  olá", U"mundo"}},
        WrapCase{"newlines", U"um\n\ndois três", 0, false, {U"um", U"", U"dois três"}},
        WrapCase{"newline_then_wrap", U"um\ndois três", 5, false, {U"um", U"dois", U"três"}},
        WrapCase{"after_a_hyphen", U"Bem-vindo, viajante", 6, false, {U"Bem-", U"vindo,", U"viajante"}},
        // The dot between the two languages ends the Portuguese line where it fits, else it starts
        // the English one; it never stands alone.
        WrapCase{"bilingual_dot", U"Aviso · Notice", 8, false, {U"Aviso ·", U"Notice"}},
        WrapCase{"bilingual_dot_next_line", U"Pronto! · Done!", 8, false, {U"Pronto!", U"· Done!"}},
        WrapCase{"bilingual_dot_fits", U"Aviso · Notice", 14, false, {U"Aviso · Notice"}},
        WrapCase{"e_mail_whole", U"maria.eduarda@escola.br ok", 10, false, {U"maria.eduarda@escola.br", U"ok"}},
        WrapCase{"long_word_whole", U"a inconstitucionalíssimo", 8, false, {U"a", U"inconstitucionalíssimo"}},
        WrapCase{"long_word_split", U"a inconstitucionalíssimo", 8, true, {U"a", U"inconsti", U"tucional", U"íssimo"}},
        // A base and its combining accent are one character: never split apart.
        WrapCase{"split_keeps_accents", U"e\u0301e\u0301e\u0301", 3, true, {U"e\u0301", U"e\u0301", U"e\u0301"}},
        WrapCase{"split_keeps_emoji", U"\U0001F468\u200D\U0001F469\u200D\U0001F467ab", 2, true,
                 {U"\U0001F468\u200D\U0001F469\u200D\U0001F467", U"ab"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Which code points the emoji font draws, marked as the renderer walks them ('e' emoji, 't' text).
std::string emoji_marks(const std::u32string& t) {
  std::string out;
  // The last argument says whether the previous code point went to the emoji font, which joiners
  // and selectors depend on. The whole text is passed because what follows matters too: a "1" is
  // emoji before a keycap sequence and text alone.
  for (size_t i = 0; i < t.size(); ++i) out += textlayout::emoji_at(t, i, !out.empty() && out.back() == 'e') ? 'e' : 't';
  return out;
}

TEST(TextEmoji, SequencesGoToTheEmojiFontWhole) {
  // One mark is expected for each code point, not for each visible character, so a flag gives two.
  const std::pair<std::u32string, const char*> cases[] = {
      {U"a\U0001F600b", "tet"},
      {U"\u2728\u2B50", "ee"},                                       // emoji presentation outside the old block
      {U"\u2764\uFE0F \u2764", "eett"},                              // VS16 makes the heart an emoji
      {U"\U0001F600\uFE0E", "tt"},                                   // VS15 asks for text
      {U"1\uFE0F\u20E3 1", "eeett"},                                 // keycap
      {U"\U0001F1E7\U0001F1F7", "ee"},                               // flag
      {U"\U0001F3C3\u200D\u2640\uFE0F", "eeee"},                     // ZWJ joins a text-default sign
      {U"\U0001F44B\U0001F3FD", "ee"},                               // skin tone
      {U"\U0001F3F4\U000E0067\U000E0062\U000E007F", "eeee"},          // tag sequence
      {U"\u00A9 \u00E9 \u00B7 \u200D\uFE0F", "tttttttt"},              // no emoji base: text
  };
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(emoji_marks(cases[k].first), cases[k].second) << "case " << k;
}

TEST(TextDecode, BadBytesBecomeReplacementCharactersAndControlsGo) {
  using textlayout::decode;
  // The literal is in two pieces because "\xFFb" would be read as one longer hex escape. The tab
  // turns into a space, the carriage return and \x01 vanish, and the newline stays for the line
  // breaking.
  EXPECT_EQ(decode("a\xFF" "b\tc\rd\x01\n"), U"a\uFFFDb cd\n");
  EXPECT_EQ(decode("ok \xE2\x82"), U"ok \uFFFD");  // cut short at the end: one part
  EXPECT_EQ(decode("\xF0\x9F\x98\x80\xC3\xA9"), U"\U0001F600\u00E9");
  EXPECT_EQ(decode("abcdef", 3), U"abc");
  // Encoding the decoded code points again must give the same bytes for valid text, accents and
  // four-byte characters included.
  std::string back;
  for (char32_t c : decode("Olá \xF0\x9F\x98\x80")) text::append(back, c);
  EXPECT_EQ(back, "Olá \xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace quillo::render_test
