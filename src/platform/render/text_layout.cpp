/*
 * Turns a UTF-8 string into an ARGB surface holding one laid-out block of text, with emoji drawn
 * from a second font. The text is decoded to code points once and its break positions are found
 * once, then the same positions serve every font size tried. When fitting is asked for,
 * measuring-only shapers lay the text out at several sizes before the chosen size is laid out
 * again and drawn. Indices everywhere are code point positions in that one decoded string, with
 * half-open ranges.
 */
#include "platform/render/text_layout.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/render/fonts.h"
#include "platform/text/utf8.h"

namespace quillo {

namespace textlayout {

// The limit counts code points kept, not bytes read. Carriage returns and other control characters
// are dropped, so "\r\n" leaves a single '\n', the one control character that wrap treats as a
// paragraph end.
std::u32string decode(std::string_view s, size_t limit) {
  std::u32string out;
  out.reserve(std::min(s.size(), limit));
  for (size_t i = 0; i < s.size() && out.size() < limit;) {
    const int32_t c = text::next(s, i);
    char32_t cp = c < 0 ? text::kReplacement : static_cast<char32_t>(c);
    if (cp == '\t') cp = ' ';
    if (cp == '\r' || (cp < 0x20 && cp != '\n') || cp == 0x7F) continue;
    out.push_back(cp);
  }
  return out;
}

bool is_emoji(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_EMOJI_PRESENTATION); }

bool is_emoji_joiner(char32_t cp) {
  return cp == 0x200D || cp == 0xFE0F || cp == 0xFE0E || cp == 0x20E3 || (cp >= 0xE0020 && cp <= 0xE007F) ||
         u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_EMOJI_MODIFIER);
}

// Decides whether the code point at i goes to the emoji font; after_emoji tells whether the one
// before it did. Joiners, selectors and skin tones have no side of their own and follow their
// neighbour.
bool emoji_at(std::u32string_view cps, size_t i, bool after_emoji) {
  const char32_t cp = cps[i];
  if (is_emoji_joiner(cp)) return after_emoji;
  const auto c = static_cast<UChar32>(cp);
  // After a zero-width joiner even a symbol that is text by default, such as U+2640, stays in the
  // sequence. This comes before the selector tests, so the sequence is not cut in two.
  if (after_emoji && i > 0 && cps[i - 1] == 0x200D && u_hasBinaryProperty(c, UCHAR_EMOJI)) return true;
  const char32_t next = i + 1 < cps.size() ? cps[i + 1] : 0;
  if (next == 0xFE0E) return false;
  if (is_emoji(cp)) return true;
  if (next == 0xFE0F) return u_hasBinaryProperty(c, UCHAR_EMOJI);
  // Keycaps: a plain '1' is text, but '1' followed by U+20E3 is an emoji.
  return next == 0x20E3 && (cp == '#' || cp == '*' || (cp >= '0' && cp <= '9'));
}

namespace {

// Made once per thread and reused: making one loads its rules.
icu::BreakIterator* break_iterator(bool lines) {
  thread_local std::unique_ptr<icu::BreakIterator> line_it, char_it;
  std::unique_ptr<icu::BreakIterator>& it = lines ? line_it : char_it;
  if (!it) {
    UErrorCode err = U_ZERO_ERROR;
    const icu::Locale pt("pt", "BR");
    it.reset(lines ? icu::BreakIterator::createLineInstance(pt, err) : icu::BreakIterator::createCharacterInstance(pt, err));
    // On failure the pointer stays null, so the caller falls back to its simple rule and the next
    // call tries again.
    if (U_FAILURE(err)) it.reset();
  }
  return it.get();
}

}  // namespace

// Returns ascending code point positions: `line` holds the inner places where a line may start,
// without 0 and the end, while `chars` includes both ends. wrap relies on that order for its
// binary searches.
Breaks find_breaks(std::u32string_view cps) {
  Breaks out;
  // ICU counts UTF-16 units; `at` maps each back to its code point.
  icu::UnicodeString u;
  std::vector<size_t> at;
  at.reserve(cps.size() + 1);
  for (size_t k = 0; k < cps.size(); ++k) {
    // Lone surrogates and values out of range are replaced, so each code point makes exactly one
    // or two UTF-16 units and `at` keeps in step with `u`.
    const char32_t cp = cps[k] > 0x10FFFF || (cps[k] >= 0xD800 && cps[k] <= 0xDFFF) ? text::kReplacement : cps[k];
    at.push_back(k);
    // A code point beyond U+FFFF takes two units, so it is entered twice: for 'a', U+1F600, 'b'
    // the table is 0, 1, 1, 2, and then 3 for the end.
    if (cp > 0xFFFF) at.push_back(k);
    u.append(static_cast<UChar32>(cp));
  }
  at.push_back(cps.size());
  auto collect = [&](icu::BreakIterator* it, std::vector<size_t>& into) {
    it->setText(u);
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) into.push_back(at[static_cast<size_t>(p)]);
    it->setText(icu::UnicodeString());  // holds no pointer into `u`
  };
  if (icu::BreakIterator* it = break_iterator(true)) {
    collect(it, out.line);
    std::erase_if(out.line, [&](size_t p) { return p == 0 || p >= cps.size(); });
  } else {
    for (size_t k = 1; k < cps.size(); ++k)
      if (cps[k - 1] == ' ' && cps[k] != ' ') out.line.push_back(k);
  }
  if (icu::BreakIterator* it = break_iterator(false)) {
    collect(it, out.chars);
  } else {
    for (size_t k = 0; k <= cps.size(); ++k) out.chars.push_back(k);
  }
  return out;
}

// Greedy wrapping, one paragraph at a time. Line ranges leave out the spaces at a wrap: with "ab
// cd" too wide for max_w, the lines are [0,2) and [3,5). A max_w of zero or less breaks only at
// '\n'.
std::vector<Line> wrap(std::u32string_view cps, const Breaks& breaks, double max_w, const Measure& width, bool split_words) {
  std::vector<Line> out;
  auto next_break = breaks.line.begin();
  size_t para = 0;
  // The bound is inclusive so that text ending in '\n' still yields its last, empty line.
  while (para <= cps.size()) {
    size_t para_end = para;
    while (para_end < cps.size() && cps[para_end] != '\n') ++para_end;
    if (max_w <= 0) {
      out.push_back({para, para_end});
      para = para_end + 1;
      continue;
    }
    size_t line_b = para, line_e = para;
    bool has_word = false;
    // Paragraphs go forward, so the search resumes from the last break used instead of starting
    // over.
    next_break = std::upper_bound(next_break, breaks.line.end(), para);
    for (size_t seg_b = para; seg_b < para_end;) {
      // A segment: a word and the spaces after it, up to the next place a line may break.
      const size_t word_b = seg_b;
      seg_b = next_break != breaks.line.end() && *next_break < para_end ? *next_break++ : para_end;
      size_t word_e = seg_b;
      while (word_e > word_b && cps[word_e - 1] == ' ') --word_e;
      if (word_e == word_b) continue;  // only spaces: leading ones stay with the first word
      // Measured from the line's start to the word's end, so inner spaces count but those after
      // the word do not.
      if (has_word && width(line_b, word_e) > max_w) {
        out.push_back({line_b, line_e});
        line_b = word_b;
      }
      // Still too wide alone on its line: split it, as many characters a line as fit (at least one).
      while (split_words && width(line_b, word_e) > max_w) {
        auto c = std::upper_bound(breaks.chars.begin(), breaks.chars.end(), line_b);
        // What is left is a single character, which stays whole even if it is wider than max_w.
        if (c == breaks.chars.end() || *c >= word_e) break;
        size_t e = *c;
        for (++c; c != breaks.chars.end() && *c < word_e && width(line_b, *c) <= max_w; ++c) e = *c;
        out.push_back({line_b, e});
        line_b = e;
      }
      has_word = true;
      // The tail of a split word remains the open line, and the next word may still join it.
      line_e = word_e;
    }
    out.push_back({line_b, line_e});
    para = para_end + 1;
  }
  return out;
}

}  // namespace textlayout

namespace {

// Fitting does not shrink below this; a request already at or under it is not fitted at all.
constexpr int kMinPx = 6;
constexpr int kMaxSurfaceSide = 8192;

struct Run {
  size_t begin, end;
  bool emoji;
};

struct Range {
  size_t begin, end;
};

// Measures and draws ranges of code points with one text size.
class Shaper {
 public:
  // `measuring`: only to measure with, as fitting does (the font may be resized afterwards).
  Shaper(FontLibrary& fonts, int px, bool bold, const std::u32string& cps, bool measuring = false) : cps_(cps) {
    font_ = measuring ? fonts.measuring(px, bold) : fonts.text(px, bold);
    emoji_ = fonts.emoji();
    if (font_) {
      height_ = TTF_FontHeight(font_);
      skip_ = TTF_FontLineSkip(font_);
    }
    // Emoji are rendered at their font's own size and scaled to the text's height: with heights of
    // 24 and 120 the factor is 0.2, and a run 130 wide takes 26 pixels.
    if (emoji_) emoji_k_ = static_cast<float>(height_) / static_cast<float>(std::max(1, TTF_FontHeight(emoji_)));
  }
  bool ok() const { return font_ != nullptr; }
  int height() const { return height_; }
  int skip() const { return skip_; }

  // Splits a range into consecutive runs of one font each, covering it without gaps. "Hi "
  // followed by an emoji and "!" gives three runs.
  std::vector<Run> runs(Range r) const {
    std::vector<Run> out;
    for (size_t i = r.begin; i < r.end; ++i) {
      const char32_t cp = cps_[i];
      bool emoji = false;
      if (emoji_) {
        const bool after_emoji = !out.empty() && out.back().emoji;
        // Besides true emoji, a non-ASCII character that the text font lacks goes to the emoji
        // font if that one has it.
        emoji = textlayout::emoji_at(cps_, i, after_emoji) ||
                (!textlayout::is_emoji_joiner(cp) && cp >= 0x80 && !TTF_GlyphIsProvided32(font_, cp) && TTF_GlyphIsProvided32(emoji_, cp));
      }
      if (!out.empty() && out.back().emoji == emoji) out.back().end = i + 1;
      else out.push_back({i, i + 1, emoji});
    }
    return out;
  }

  std::string utf8(size_t b, size_t e) const {
    std::string s;
    for (size_t i = b; i < e; ++i) text::append(s, cps_[i]);
    return s;
  }

  // A run that cannot be measured counts as 0 wide, and draw skips it by the same number, so
  // layout and drawing agree.
  int run_width(const Run& run) const {
    int w = 0, h = 0;
    const std::string s = utf8(run.begin, run.end);
    if (TTF_SizeUTF8(run.emoji ? emoji_ : font_, s.c_str(), &w, &h) != 0) return 0;
    return run.emoji ? static_cast<int>(std::lround(static_cast<float>(w) * emoji_k_)) : w;
  }

  int width(Range r) const {
    int w = 0;
    for (const Run& run : runs(r)) w += run_width(run);
    return w;
  }

  // Draws one line with its top left at (x, y) of `dst`.
  void draw(Range r, SDL_Surface* dst, int x, int y, Color c) const {
    const SDL_Color fg{c.r, c.g, c.b, 255};
    for (const Run& run : runs(r)) {
      const std::string s = utf8(run.begin, run.end);
      const int w = run_width(run);
      if (s.empty() || w <= 0) continue;
      SDL_Surface* src = TTF_RenderUTF8_Blended(run.emoji ? emoji_ : font_, s.c_str(), run.emoji ? SDL_Color{255, 255, 255, 255} : fg);
      if (src) {
        if (run.emoji) blit_scaled(src, dst, x, y, w, height_);
        else blit(src, dst, x, y);
        SDL_FreeSurface(src);
      }
      x += w;
    }
  }

 private:
  static void blit(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    // Runs do not overlap, so a plain copy keeps the glyphs' own alpha (no dark fringes).
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    SDL_Rect at{x, y, src->w, src->h};
    SDL_BlitSurface(src, nullptr, dst, &at);
  }
  static void blit_scaled(SDL_Surface* src, SDL_Surface* dst, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!scaled) return;
    // The stretch needs both surfaces in the same 32-bit format.
    SDL_Surface* conv = src->format->format == SDL_PIXELFORMAT_ARGB8888 ? src : SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
    if (conv && SDL_SoftStretchLinear(conv, nullptr, scaled, nullptr) == 0) blit(scaled, dst, x, y);
    if (conv && conv != src) SDL_FreeSurface(conv);
    SDL_FreeSurface(scaled);
  }

  // Held by reference: the string must outlive the Shaper.
  const std::u32string& cps_;
  TTF_Font* font_ = nullptr;
  TTF_Font* emoji_ = nullptr;
  float emoji_k_ = 1;
  int height_ = 0, skip_ = 0;
};

struct Layout {
  std::vector<Range> lines;
  std::vector<int> widths;
  int max_w = 0;
  int total_h = 0;
};

Layout lay_out(const Shaper& sh, const std::u32string& cps, const textlayout::Breaks& breaks, int wrap_w, bool break_words) {
  Layout out;
  const auto width = [&](size_t b, size_t e) { return static_cast<double>(sh.width({b, e})); };
  for (const textlayout::Line& line : textlayout::wrap(cps, breaks, wrap_w, width, break_words)) {
    out.lines.push_back({line.begin, line.end});
    out.widths.push_back(sh.width(out.lines.back()));
    out.max_w = std::max(out.max_w, out.widths.back());
  }
  const int n = static_cast<int>(out.lines.size());
  // The last line takes its full height, not a line skip: three lines with skip 20 and height 18
  // make 58.
  out.total_h = n > 0 ? sh.skip() * (n - 1) + sh.height() : 0;
  return out;
}

// A box side of zero or less sets no limit.
bool fits(const Layout& l, const TextRequest& r) {
  return (r.box_w <= 0 || l.max_w <= r.box_w) && (r.box_h <= 0 || l.total_h <= r.box_h);
}

}  // namespace

TextBlock render_text_block(FontLibrary& fonts, std::string_view text, const TextRequest& req) {
  TextBlock out;
  const std::u32string cps = textlayout::decode(text);
  if (cps.empty()) return out;
  const textlayout::Breaks breaks = textlayout::find_breaks(cps);
  const int wrap_w = req.wrap ? req.box_w : 0;
  int px = std::clamp(req.px, 1, FontLibrary::kMaxPixelSize);

  // The largest size up to the wanted one at which the text fits its box.
  auto fit_px = [&](bool break_words) {
    int size = px;
    // The smallest size known not to fit. Starting one above the wanted size, it leaves nothing to
    // search when that size fits at once.
    int failing = size + 1;
    for (int guard = 0; guard < 16; ++guard) {
      Shaper sh(fonts, size, req.bold, cps, true);
      if (!sh.ok()) return size;
      const Layout l = lay_out(sh, cps, breaks, wrap_w, break_words);
      if (fits(l, req) || size <= kMinPx) break;
      failing = size;
      float ratio = 1;
      if (req.box_w > 0 && l.max_w > req.box_w) ratio = std::min(ratio, static_cast<float>(req.box_w) / static_cast<float>(l.max_w));
      if (req.box_h > 0 && l.total_h > req.box_h) {
        const float rh = static_cast<float>(req.box_h) / static_cast<float>(l.total_h);
        // When text wraps, a smaller font also puts more on each line, so height falls roughly
        // with the square of the size. At a quarter of the height, 40 px tries 20 rather than 10.
        ratio = std::min(ratio, wrap_w > 0 ? std::sqrt(rh) : rh);
      }
      // At least one pixel less each pass, so a ratio close to 1 cannot stall the loop.
      size = std::max(kMinPx, std::min(size - 1, static_cast<int>(static_cast<float>(size) * ratio)));
    }
    // The estimate may overshoot, so the gap up to the failing size is bisected for a larger one
    // that fits.
    while (failing - size > 1) {
      const int mid = size + (failing - size) / 2;
      Shaper sh(fonts, mid, req.bold, cps, true);
      if (!sh.ok()) break;
      if (fits(lay_out(sh, cps, breaks, wrap_w, break_words), req)) size = mid;
      else failing = mid;
    }
    return size;
  };
  bool break_words = false;
  if (req.fit && (req.box_w > 0 || req.box_h > 0) && px > kMinPx) {
    const int whole = fit_px(false);
    // A long word (an e-mail name, a number) is split rather than shrunk out of reading.
    if (wrap_w > 0 && whole < req.min_px) {
      const int split = fit_px(true);
      // Words are split only if that gains size: with min_px 12, whole 8 and split 14, the text is
      // drawn at 14 with split words.
      if (split > whole) break_words = true;
      px = std::max(whole, split);
    } else {
      px = whole;
    }
  }

  Shaper sh(fonts, px, req.bold, cps);
  if (!sh.ok()) return out;
  Layout l = lay_out(sh, cps, breaks, wrap_w, break_words);
  // A word still wider than the box, as can happen without fitting, is split after all.
  if (wrap_w > 0 && l.max_w > wrap_w) l = lay_out(sh, cps, breaks, wrap_w, true);

  // At least one pixel each way, since text of only newlines has no width.
  const int w = std::clamp(l.max_w, 1, kMaxSurfaceSide);
  const int h = std::clamp(l.total_h, 1, kMaxSurfaceSide);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return out;
  // Transparent, but in the text's colour, so smoothing at glyph edges does not mix in black.
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, req.color.r, req.color.g, req.color.b, 0));
  for (size_t k = 0; k < l.lines.size(); ++k) {
    const int y = static_cast<int>(k) * sh.skip();
    if (y >= h) break;
    const int lw = l.widths[k];
    const int x = req.align == HAlign::left ? 0 : req.align == HAlign::right ? w - lw : (w - lw) / 2;
    sh.draw(l.lines[k], s, x, y, req.color);
  }
  // The surface is not freed here; it passes to the caller with the block, along with the size
  // actually used.
  out.surface = s;
  out.px = px;
  out.lines = static_cast<int>(l.lines.size());
  out.line_h = sh.skip();
  return out;
}

}  // namespace quillo
