/*
 * Paints the dictionary's tiles, large pictures and icons. draw_tile, draw_large and draw_icon
 * each make their own Canvas, lay down the card with its light disc, let draw_art add an emoji
 * bitmap or one of the drawings, and hand out the picture only if that worked. The fonts in Glyphs
 * are the state that parallel drawing shares; they are used under one mutex, and the bitmaps that
 * come back belong to the caller. Text is measured by fit before it is rendered. Sizes in the
 * drawings are nearly all fractions of the box side, so one drawing serves every picture size.
 */
#include "tools/bake/draw.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "platform/text/utf8.h"

namespace quillo::bake {

namespace {

const Rgba kWhite = Rgba::hex(0xFFFFFF);
const Rgba kInk = Rgba::hex(0x22223B);
const Rgba kBlue = Rgba::hex(0x1F3A93);
const Rgba kSunflower = Rgba::hex(0xFFC93C);
const Rgba kCoral = Rgba::hex(0xF25C54);

// An empty result stands for broken UTF-8 as well as for an empty string; Glyphs::emoji refuses
// both.
std::vector<uint32_t> code_points(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const int32_t cp = text::next(s, i);
    if (cp < 0) return {};  // not UTF-8
    out.push_back(static_cast<uint32_t>(cp));
  }
  return out;
}

// Joiners and selectors: not glyphs of their own.
bool is_modifier(uint32_t cp) { return cp == 0x200D || cp == 0xFE0F || cp == 0xFE0E || cp == 0x20E3; }

// Pads to at least four digits: 0x41 gives "U+0041" and 0x1F600 gives "U+1F600".
std::string hex_cp(uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", cp);
  return buf;
}

// Takes ownership of `s` and frees it on every path, so the caller must not touch it again. A null
// surface or a failed conversion gives a bitmap of width 0, which is how a failed render shows up.
Bitmap from_surface(SDL_Surface* s) {
  Bitmap b;
  if (!s) return b;
  // RGBA32 means the bytes lie in the order R, G, B, A on any machine, as Bitmap expects.
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!c) return b;
  b.w = c->w;
  b.h = c->h;
  b.rgba.resize(static_cast<size_t>(b.w * b.h) * 4);
  // Copied row by row because a surface's pitch can be larger than its width times four.
  for (int y = 0; y < b.h; ++y)
    std::memcpy(&b.rgba[static_cast<size_t>(y * b.w) * 4], static_cast<uint8_t*>(c->pixels) + y * c->pitch,
                static_cast<size_t>(b.w) * 4);
  SDL_FreeSurface(c);
  return b;
}

// Drops fully transparent rows and columns around a glyph, so it can be centred by its ink.
Bitmap cropped(const Bitmap& b) {
  // The box starts inside out and grows with each pixel whose alpha is above 8; fainter ones count
  // as empty. If none qualifies, x1 stays below x0 and the bitmap comes back uncropped.
  int x0 = b.w, y0 = b.h, x1 = -1, y1 = -1;
  for (int y = 0; y < b.h; ++y)
    for (int x = 0; x < b.w; ++x)
      if (b.rgba[static_cast<size_t>(y * b.w + x) * 4 + 3] > 8) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < x0) return b;
  Bitmap c;
  c.w = x1 - x0 + 1;
  c.h = y1 - y0 + 1;
  c.rgba.resize(static_cast<size_t>(c.w * c.h) * 4);
  for (int y = 0; y < c.h; ++y)
    std::memcpy(&c.rgba[static_cast<size_t>(y * c.w) * 4], &b.rgba[static_cast<size_t>((y + y0) * b.w + x0) * 4],
                static_cast<size_t>(c.w) * 4);
  return c;
}

// The card every picture sits on: the category's colour, a little lighter at the top, and a
// soft light disc behind the picture.
void card(Canvas& c, Rgba colour, float radius, float cx, float cy, float halo) {
  c.rounded_rect(0, 0, static_cast<float>(c.width()), static_cast<float>(c.height()), radius, colour);
  c.circle(cx, cy, halo, Rgba{1, 1, 1, 0.22f});
}

// A bitmap scaled to fit a box of side `box`, centred at (cx, cy), with a soft shadow.
void place(Canvas& c, const Bitmap& b, float cx, float cy, float box, bool shadow) {
  // The longer side fills the box and the other keeps the proportion: a 100 × 50 bitmap in a box
  // of 470 is scaled by 4.7 to 470 × 235. The bitmap must not be empty, or this divides by zero;
  // Glyphs::emoji has already refused a width of 0.
  const float s = box / static_cast<float>(std::max(b.w, b.h));
  const float w = static_cast<float>(b.w) * s, h = static_cast<float>(b.h) * s;
  if (shadow) c.image_shadow(b.rgba, b.w, b.h, cx - w / 2, cy - h / 2, w, h, 0, box * 0.03f, std::max(2, static_cast<int>(box / 60)), Rgba{0, 0, 0, 0.22f});
  c.image(b.rgba, b.w, b.h, cx - w / 2, cy - h / 2, w, h);
}

// The largest pixel size (up to `px`) at which every line fits `max_w` and all lines `max_h`.
int fit(Glyphs& g, const std::vector<std::string>& lines, int px, float max_w, float max_h) {
  // Goes down in steps of 2 and gives up once px is 12 or less, returning that size without
  // measuring it. Very long text can therefore still be wider than max_w.
  for (; px > 12; px -= 2) {
    float total = 0, widest = 0;
    for (const auto& l : lines) {
      auto [w, h] = g.measure(l, px);
      widest = std::max(widest, static_cast<float>(w));
      total += static_cast<float>(h) * 0.92f;
    }
    if (widest <= max_w && total <= max_h) break;
  }
  return px;
}

// Picks one size for all lines, renders each and stacks them in bands of 0.95 px around cy. Two
// lines at 100 px have bands of 95, which start at cy - 95 and cy, so their ink is centred at cy -
// 47.5 and cy + 47.5.
void text_block(Canvas& c, Glyphs& g, const std::vector<std::string>& lines, float cx, float cy, int start_px,
                float max_w, float max_h, Rgba colour, bool shadow) {
  const int px = fit(g, lines, start_px, max_w, max_h);
  std::vector<Bitmap> bms;
  float total = 0;
  for (const auto& l : lines) {
    // Cropping removes the font's own margins, so the centring below works on the visible ink.
    bms.push_back(cropped(g.text(l, px, colour)));
    total += static_cast<float>(px) * 0.95f;
  }
  const float gap = static_cast<float>(px) * 0.95f;
  float y = cy - total / 2;
  for (const auto& b : bms) {
    // Centre each line's ink in its band; a line's band is the same for every line.
    const float by = y + (gap - static_cast<float>(b.h)) / 2;
    const float bx = cx - static_cast<float>(b.w) / 2;
    if (shadow) c.image_shadow(b.rgba, b.w, b.h, bx, by, static_cast<float>(b.w), static_cast<float>(b.h), 0, static_cast<float>(px) * 0.04f, std::max(2, px / 40), Rgba{0, 0, 0, 0.25f});
    c.image(b.rgba, b.w, b.h, bx, by, static_cast<float>(b.w), static_cast<float>(b.h));
    y += gap;
  }
}

// Gives at least one line, so an empty string still yields one empty entry; a final line break
// adds none.
std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(s);
  while (std::getline(in, line)) out.push_back(line);
  if (out.empty()) out.push_back("");
  return out;
}

// Angles start at the top and run clockwise, since y grows downwards. With n = 4 and turn = 0 the
// points are top, right, bottom and left.
std::vector<Point> regular(float cx, float cy, float r, int n, float turn) {
  std::vector<Point> p;
  for (int i = 0; i < n; ++i) {
    const float a = turn + 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
    p.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
  }
  return p;
}

const Rgba kShapeFill[] = {Rgba::hex(0xF25C54), Rgba::hex(0x1F3A93), Rgba::hex(0x2EAD63), Rgba::hex(0xFFC93C),
                           Rgba::hex(0x8E5CF2), Rgba::hex(0xF28C28)};

void draw_shape(Canvas& c, const std::string& shape, float cx, float cy, float b) {
  const float line = b * 0.035f;
  static const char* order[] = {"circle", "square", "triangle", "rectangle", "star", "heart", "oval", "diamond", "pentagon", "hexagon"};
  // The place in this list chooses the fill, so reordering it changes colours. The index wraps
  // after six: "oval" is at 6 and takes colour 0, "hexagon" is at 9 and takes colour 3. Heart and
  // star are then set by name.
  size_t k = 0;
  while (k < std::size(order) && shape != order[k]) ++k;
  Rgba fill = kShapeFill[k % std::size(kShapeFill)];
  if (shape == "heart") fill = kCoral;
  if (shape == "star") fill = kSunflower;
  std::vector<Point> pts;
  if (shape == "circle") {
    // The white outline is a larger disc painted first; the fill on top leaves a rim `line` wide.
    // The oval works the same way.
    c.circle(cx, cy, b * 0.42f + line, kWhite);
    c.circle(cx, cy, b * 0.42f, fill);
    return;
  }
  if (shape == "oval") {
    c.ellipse(cx, cy, b * 0.46f + line, b * 0.30f + line, kWhite);
    c.ellipse(cx, cy, b * 0.46f, b * 0.30f, fill);
    return;
  }
  if (shape == "square") {
    const float h = b * 0.38f;
    pts = {{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}};
  } else if (shape == "rectangle") {
    const float hx = b * 0.46f, hy = b * 0.27f;
    pts = {{cx - hx, cy - hy}, {cx + hx, cy - hy}, {cx + hx, cy + hy}, {cx - hx, cy + hy}};
  } else if (shape == "triangle") {
    // The centre is moved down because a triangle reaches twice as far above it as below. With the
    // shift it spans from 0.40 b above cy to 0.32 b below, instead of 0.48 and 0.24.
    pts = regular(cx, cy + b * 0.08f, b * 0.48f, 3, 0);
  } else if (shape == "diamond") {
    pts = {{cx, cy - b * 0.45f}, {cx + b * 0.32f, cy}, {cx, cy + b * 0.45f}, {cx - b * 0.32f, cy}};
  } else if (shape == "pentagon") {
    pts = regular(cx, cy + b * 0.03f, b * 0.45f, 5, 0);
  } else if (shape == "hexagon") {
    // A turn of 30 degrees puts corners at the left and right and flat edges at the top and
    // bottom.
    pts = regular(cx, cy, b * 0.45f, 6, std::numbers::pi_v<float> / 6);
  } else if (shape == "star") {
    // Ten points, 36 degrees apart, switch between the outer and the inner radius; even ones are
    // the tips, and the first points straight up.
    for (int i = 0; i < 10; ++i) {
      const float r = (i % 2 == 0) ? b * 0.48f : b * 0.2f;
      const float a = std::numbers::pi_v<float> * static_cast<float>(i) / 5.0f;
      pts.push_back({cx + r * std::sin(a), cy + b * 0.04f - r * std::cos(a)});
    }
  } else if (shape == "heart") {
    for (int i = 0; i < 160; ++i) {
      const float t = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 160.0f;
      // The cube keeps the sign of the sine, which gives the left half its negative x. The curve
      // has y upwards, so it is subtracted below: t = 0 gives 5, the notch, and t = π gives -17,
      // the tip at about 0.45 b under cy.
      const float x = 16 * std::pow(std::sin(t), 3.0f);
      const float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
      pts.push_back({cx + x * b * 0.028f, cy - b * 0.03f - y * b * 0.028f});
    }
  }
  c.polygon(pts, fill);
  c.polygon_outline(pts, line, kWhite);
}

void draw_swatch(Canvas& c, Rgba colour, float cx, float cy, float b) {
  c.circle(cx, cy + b * 0.03f, b * 0.42f, Rgba{0, 0, 0, 0.16f});
  c.circle(cx, cy, b * 0.44f, kWhite);
  c.circle(cx, cy, b * 0.40f, colour);
  // The thin dark ring marks the edge of the white disc, so a white swatch still has a visible
  // border.
  c.ring(cx, cy, b * 0.44f, 3, Rgba{0.13f, 0.13f, 0.23f, 0.25f});
  c.ellipse(cx - b * 0.16f, cy - b * 0.18f, b * 0.10f, b * 0.06f, Rgba{1, 1, 1, 0.35f});
}

void draw_numeral(Canvas& c, Glyphs& g, const std::string& n, float cx, float cy, float b) {
  const int count = std::atoi(n.c_str());
  // Numbers from 1 to 12 get dots; 0 and larger ones get the numeral alone, centred and with more
  // height to fill. Leading zeros do not matter, as "007" counts as 7.
  const bool dots = count >= 1 && count <= 12;
  // Fitted by line height, which is about twice the digits' ink.
  text_block(c, g, {n}, cx, cy - (dots ? b * 0.1f : 0), static_cast<int>(b * 0.9f), b * 0.9f, dots ? b * 1.0f : b * 1.3f,
             kWhite, true);
  if (!dots) return;
  // As many dots as the number, in rows of up to six, so the numeral can be counted.
  const int rows = (count + 5) / 6;
  const float r = b * 0.05f, step = b * 0.14f;
  // Seven dots make (7 + 5) / 6 = 2 rows, of six and one. The rows are centred together on cy +
  // 0.36 b: two of them lie at 0.297 b and 0.423 b.
  for (int row = 0; row < rows; ++row) {
    const int in_row = std::min(6, count - row * 6);
    const float y = cy + b * 0.36f + static_cast<float>(row) * step * 0.9f - (rows - 1) * step * 0.45f;
    for (int i = 0; i < in_row; ++i) {
      const float x = cx + (static_cast<float>(i) - static_cast<float>(in_row - 1) / 2) * step;
      c.circle(x, y + r * 0.25f, r, Rgba{0, 0, 0, 0.15f});
      c.circle(x, y, r, kWhite);
    }
  }
}

void draw_calendar(Canvas& c, Glyphs& g, const std::string& label, float cx, float cy, float b) {
  const float hw = b * 0.40f, hh = b * 0.42f;
  const float top = cy - hh, band = b * 0.22f;
  c.rounded_rect(cx - hw, top + b * 0.03f, cx + hw, cy + hh + b * 0.03f, b * 0.08f, Rgba{0, 0, 0, 0.16f});
  c.rounded_rect(cx - hw, top, cx + hw, cy + hh, b * 0.08f, kWhite);
  c.rounded_rect(cx - hw, top, cx + hw, top + band, b * 0.08f, kCoral);
  // Squares off the lower corners of the header, which the rounded rectangle before it left round.
  // Half the band is 0.11 b, more than the corner radius of 0.08 b, so they are fully covered.
  c.rounded_rect(cx - hw, top + band * 0.5f, cx + hw, top + band, 0, kCoral);
  for (float dx : {-0.2f, 0.2f}) {
    c.rounded_rect(cx + dx * b - b * 0.025f, top - b * 0.05f, cx + dx * b + b * 0.025f, top + b * 0.07f, b * 0.025f, kInk);
  }
  text_block(c, g, split_lines(label), cx, top + band + (2 * hh - band) / 2, static_cast<int>(b * 0.34f), hw * 1.7f,
             (2 * hh - band) * 0.8f, kInk, false);
}

// Draws `art` centred in a box of side `box`. Returns false with `why` set when the emoji cannot
// be rendered or the kind of drawing is unknown; by then the canvas already holds the card, so
// callers drop it.
bool draw_art(Canvas& c, Glyphs& g, const Art& art, float cx, float cy, float box, std::string& why) {
  if (!art.emoji.empty()) {
    Bitmap b;
    if (!g.emoji(art.emoji, b, why)) return false;
    place(c, cropped(b), cx, cy, box, true);
    return true;
  }
  std::istringstream in(art.draw);
  std::string kind, rest;
  in >> kind;
  // Takes the rest of the line rather than one word, so a calendar label keeps its inner spaces.
  std::getline(in, rest);
  rest.erase(0, rest.find_first_not_of(' '));
  if (kind == "swatch") {
    Rgba col;
    parse_hex_colour(rest, col);
    draw_swatch(c, col, cx, cy, box);
  } else if (kind == "numeral") {
    draw_numeral(c, g, rest, cx, cy, box);
  } else if (kind == "shape") {
    draw_shape(c, rest, cx, cy, box);
  } else if (kind == "calendar") {
    draw_calendar(c, g, rest, cx, cy, box);
  } else {
    why = "unknown drawing \"" + art.draw + "\"";
    return false;
  }
  return true;
}

}  // namespace

Glyphs::Glyphs(std::string emoji_font, std::string text_font)
    : emoji_path_(std::move(emoji_font)), text_path_(std::move(text_font)) {
  if (TTF_Init() != 0) {
    error_ = std::string("SDL_ttf would not start: ") + TTF_GetError();
    return;
  }
  emoji_ = TTF_OpenFont(emoji_path_.c_str(), 109);  // the colour font's one bitmap size
  // The first failure is the one kept: if neither font opens, the message names the emoji font. A
  // failed start of the library leaves both pointers null, which the methods check before use.
  if (!emoji_) error_ = "cannot open the emoji font " + emoji_path_ + ": " + TTF_GetError();
  text_ = TTF_OpenFont(text_path_.c_str(), 64);
  if (!text_ && error_.empty()) error_ = "cannot open the text font " + text_path_ + ": " + TTF_GetError();
}

Glyphs::~Glyphs() {
  if (emoji_) TTF_CloseFont(emoji_);
  if (text_) TTF_CloseFont(text_);
  // Has to come after the fonts are closed, because it shuts the library down.
  TTF_Quit();
}

// Needs no lock, as error_ is written only in the constructor. On success `error` is set to an
// empty string.
bool Glyphs::ready(std::string* error) const {
  if (error) *error = error_;
  return error_.empty();
}

bool Glyphs::emoji(const std::string& e, Bitmap& out, std::string& why) {
  const auto cps = code_points(e);
  if (cps.empty()) {
    why = "the emoji is not UTF-8 text";
    return false;
  }
  // The mutex is not recursive, so emoji, text and measure must not call one another while holding
  // it.
  std::lock_guard<std::mutex> hold(lock_);
  if (!emoji_) {
    why = error_;
    return false;
  }
  for (uint32_t cp : cps) {
    // Joiners and selectors shape a sequence without being pictures themselves, so a missing glyph
    // for one is no reason to refuse it.
    if (is_modifier(cp)) continue;
    if (!TTF_GlyphIsProvided32(emoji_, cp)) {
      why = "Noto Color Emoji has no glyph for " + hex_cp(cp) + " (\"" + e + "\")";
      return false;
    }
  }
  out = from_surface(TTF_RenderUTF8_Blended(emoji_, e.c_str(), SDL_Color{255, 255, 255, 255}));
  if (out.w == 0) {
    why = std::string("cannot draw \"") + e + "\": " + TTF_GetError();
    return false;
  }
  // A sequence the font does not join comes out as several glyphs side by side.
  if (out.w > out.h * 3 / 2) {
    why = "\"" + e + "\" does not join into one glyph in Noto Color Emoji";
    return false;
  }
  return true;
}

Bitmap Glyphs::text(const std::string& line, int px, Rgba colour) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!text_ || line.empty()) return {};
  // The size is a property of the shared font, so it is set again in each call, under the same
  // lock as the rendering. The colour's alpha is ignored and the text is rendered opaque.
  TTF_SetFontSize(text_, px);
  const SDL_Color c{static_cast<Uint8>(std::lround(colour.r * 255)), static_cast<Uint8>(std::lround(colour.g * 255)),
                    static_cast<Uint8>(std::lround(colour.b * 255)), 255};
  return from_surface(TTF_RenderUTF8_Blended(text_, line.c_str(), c));
}

std::pair<int, int> Glyphs::measure(const std::string& line, int px) {
  std::lock_guard<std::mutex> hold(lock_);
  int w = 0, h = 0;
  // Without a font each line measures 0 × 0, so fit accepts its first size at once.
  if (!text_) return {0, 0};
  TTF_SetFontSize(text_, px);
  TTF_SizeUTF8(text_, line.c_str(), &w, &h);
  return {w, h};
}

// Renders the emoji and throws the result away. A "draw" entry passes here without a look;
// check_draw tests those when the content is loaded.
bool check_art(Glyphs& g, const Art& art, std::string& why) {
  if (art.emoji.empty()) return true;
  Bitmap b;
  return g.emoji(art.emoji, b, why);
}

bool draw_tile(Glyphs& g, const Art& art, Rgba colour, Picture& out, std::string& why) {
  Canvas c(kTileSide, kTileSide);
  const float s = kTileSide;
  card(c, colour, s * 0.11f, s / 2, s / 2, s * 0.38f);
  if (!draw_art(c, g, art, s / 2, s / 2, s * 0.64f, why)) return false;
  out = c.picture();
  return true;
}

bool draw_large(Glyphs& g, const Art& art, Rgba colour, const std::string& word, Picture& out, std::string& why) {
  Canvas c(kLargeWidth, kLargeHeight);
  const float w = kLargeWidth;
  // The picture alone: the item page prints the word beside its play button, so a word drawn
  // here as well would show twice.
  (void)word;
  // The centre lies above the middle of the picture, which is at 667.
  const float art_y = 600;
  card(c, colour, 64, w / 2, art_y, 320);
  if (!draw_art(c, g, art, w / 2, art_y, 470, why)) return false;
  out = c.picture();
  return true;
}

bool draw_icon(Glyphs& g, const Art& art, Rgba colour, Picture& out, std::string& why) {
  Canvas c(kIconSide, kIconSide);
  const float s = kIconSide;
  card(c, colour, s * 0.16f, s / 2, s / 2, s * 0.40f);
  if (!draw_art(c, g, art, s / 2, s / 2, s * 0.68f, why)) return false;
  out = c.picture();
  return true;
}

// Uses no font, so unlike the other pictures it cannot fail and needs no Glyphs.
Picture draw_plus_tile() {
  Canvas c(kTileSide, kTileSide);
  const float s = kTileSide;
  card(c, kSunflower, s * 0.11f, s / 2, s / 2, s * 0.38f);
  c.circle(s / 2, s / 2 + 8, s * 0.30f, Rgba{0, 0, 0, 0.12f});
  c.circle(s / 2, s / 2, s * 0.30f, kWhite);
  const float arm = s * 0.19f, half = s * 0.045f;
  // Two crossed bars make the plus. Their corner radius is half their thickness, which rounds the
  // ends fully.
  c.rounded_rect(s / 2 - arm, s / 2 - half, s / 2 + arm, s / 2 + half, half, kBlue);
  c.rounded_rect(s / 2 - half, s / 2 - arm, s / 2 + half, s / 2 + arm, half, kBlue);
  return c.picture();
}

}  // namespace quillo::bake
