// Picture pixels scaled into texture rows in one pass, checked against a plain bilinear scale
// (in doubles, pixel centres to pixel centres) followed by the unscaled conversion.

#include "platform/render/picture_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillo::render_test {
namespace {

struct Source {
  int w, h;
  std::vector<uint8_t> rgba;  // first row at the bottom
};

// Noise shows a pixel taken from the wrong place; a slope along each axis shows a flip.
Source noisy(int w, int h, bool with_alpha, unsigned seed) {
  Source s{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h) * 4)};
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &s.rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      p[0] = static_cast<uint8_t>(rng());
      p[1] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
      p[2] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
      p[3] = with_alpha ? static_cast<uint8_t>(rng()) : 255;
    }
  return s;
}

// The crop at w × h, bilinear in doubles, as RGBA rows bottom first (like the source).
std::vector<uint8_t> reference_scale(const Source& s, PixelCrop c, int w, int h) {
  auto coord = [](int i, int out_n, int n) {
    const double at = std::clamp((i + 0.5) * n / out_n - 0.5, 0.0, static_cast<double>(n - 1));
    const int i0 = static_cast<int>(std::floor(at));
    return std::make_pair(i0, at - i0);
  };
  auto px = [&](int x, int t, int ch) {  // t: texture row from the top of the picture
    return static_cast<double>(s.rgba[(static_cast<size_t>(s.h - 1 - t) * static_cast<size_t>(s.w) + static_cast<size_t>(x)) * 4 + static_cast<size_t>(ch)]);
  };
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    const auto [y0, fy] = coord(y, h, c.h);
    const int t0 = c.y + y0, t1 = c.y + std::min(y0 + 1, c.h - 1);
    for (int x = 0; x < w; ++x) {
      const auto [x0, fx] = coord(x, w, c.w);
      const int a = c.x + x0, b = c.x + std::min(x0 + 1, c.w - 1);
      for (int ch = 0; ch < 4; ++ch) {
        const double top = px(a, t0, ch) * (1 - fx) + px(b, t0, ch) * fx;
        const double bottom = px(a, t1, ch) * (1 - fx) + px(b, t1, ch) * fx;
        out[(static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 + static_cast<size_t>(ch)] =
            static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return out;
}

struct Case {
  const char* what;
  int src_w, src_h;
  PixelCrop crop;
  int w, h, radius;
  bool alpha;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class ScaledRows : public ::testing::TestWithParam<Case> {};

TEST_P(ScaledRows, MatchAPlainBilinearScaleThenTheConversion) {
  const Case& c = GetParam();
  const Source s = noisy(c.src_w, c.src_h, c.alpha, static_cast<unsigned>(c.w * 31 + c.h));
  // Expected: the reference scale through the unscaled conversion, which cuts the corners.
  const std::vector<uint8_t> scaled = reference_scale(s, c.crop, c.w, c.h);
  const int pitch = c.w * 4 + 12;  // rows padded, as a texture's may be
  std::vector<uint8_t> want(static_cast<size_t>(pitch) * static_cast<size_t>(c.h), 0xAB);
  const bool want_opaque = to_argb_rows(scaled.data(), c.w, c.h, static_cast<size_t>(c.w) * 4, want.data(), pitch, c.radius);
  std::vector<uint8_t> got(want.size(), 0xAB);
  ScaleScratch scratch;
  const std::optional<bool> opaque = scaled_argb_rows(s.rgba.data(), s.w, s.h, c.crop, c.w, c.h, got.data(), pitch, c.radius, scratch);
  ASSERT_TRUE(opaque.has_value());
  EXPECT_EQ(*opaque, want_opaque);
  int worst = 0, worst_at = -1;
  for (int y = 0; y < c.h; ++y)
    for (int i = 0; i < c.w * 4; ++i) {
      const size_t k = static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(i);
      const int d = std::abs(int{got[k]} - int{want[k]});
      if (d > worst) worst = d, worst_at = static_cast<int>(k);
    }
  // Fixed-point weights and a rounding after each pass: one off at most.
  EXPECT_LE(worst, 1) << "at row " << worst_at / pitch << ", byte " << worst_at % pitch;
  for (int y = 0; y < c.h; ++y)
    for (int i = c.w * 4; i < pitch; ++i) ASSERT_EQ(got[static_cast<size_t>(y * pitch + i)], 0xAB) << "written past the row";
  // Made again with the scratch of a bigger one: the same bytes.
  std::vector<uint8_t> again(want.size(), 0xAB);
  ScaleScratch used;
  const Source big = noisy(300, 200, true, 1);
  std::vector<uint8_t> big_out(static_cast<size_t>(250) * 190 * 4);
  ASSERT_TRUE(scaled_argb_rows(big.rgba.data(), 300, 200, {0, 0, 300, 200}, 250, 190, big_out.data(), 250 * 4, 9, used).has_value());
  ASSERT_TRUE(scaled_argb_rows(s.rgba.data(), s.w, s.h, c.crop, c.w, c.h, again.data(), pitch, c.radius, used).has_value());
  EXPECT_EQ(again, got);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScaledRows,
    ::testing::Values(Case{"board_tile", 1148, 1148, {0, 0, 1148, 1148}, 600, 600, 48, false},
                      Case{"odd_crop_down", 97, 61, {3, 5, 90, 50}, 45, 33, 7, false},
                      Case{"up", 5, 3, {0, 0, 5, 3}, 17, 11, 0, false},
                      Case{"one_pixel_up", 1, 1, {0, 0, 1, 1}, 3, 2, 0, false},
                      Case{"one_pixel", 1, 1, {0, 0, 1, 1}, 1, 1, 0, false},
                      Case{"to_one_pixel", 40, 30, {0, 0, 40, 30}, 1, 1, 0, false},
                      Case{"column_crop", 20, 20, {7, 2, 1, 15}, 6, 9, 2, false},
                      Case{"row_crop", 20, 20, {2, 19, 15, 1}, 9, 3, 0, false},
                      Case{"rows_only", 64, 40, {0, 0, 64, 40}, 64, 21, 5, false},
                      Case{"columns_only", 64, 40, {0, 0, 64, 40}, 31, 40, 0, false},
                      Case{"crop_at_far_corner", 50, 50, {21, 30, 29, 20}, 13, 7, 3, false},
                      Case{"translucent", 70, 50, {0, 0, 70, 50}, 33, 23, 6, true},
                      Case{"radius_past_half", 30, 30, {0, 0, 30, 30}, 11, 9, 50, false}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.what); });

TEST(ScaledRowsOf, OneColourStaysExactlyThatColourAndCornersAreCut) {
  Source s{33, 17, {}};
  for (int k = 0; k < 33 * 17; ++k) s.rgba.insert(s.rgba.end(), {0x12, 0xC4, 0x7F, 0xFF});
  std::vector<uint32_t> out(static_cast<size_t>(19) * 10);
  ScaleScratch scratch;
  ASSERT_EQ(scaled_argb_rows(s.rgba.data(), 33, 17, {0, 0, 33, 17}, 19, 10, reinterpret_cast<uint8_t*>(out.data()), 19 * 4, 4, scratch),
            true);
  EXPECT_EQ(out[5 * 19 + 9], 0xFF12C47Fu);
  EXPECT_EQ(out[0], 0x0012C47Fu) << "the corner's outside is clear";
  EXPECT_EQ(out[9 * 19 + 18] >> 24, 0u);
  for (uint32_t v : out) EXPECT_EQ(v & 0xFFFFFF, 0x12C47Fu);
}

TEST(ScaledRowsOf, NothingIsMadeOfACropOutsideThePictureOrAnEmptySize) {
  const Source s = noisy(10, 8, false, 3);
  std::vector<uint8_t> out(400, 0xAB);
  ScaleScratch scratch;
  for (PixelCrop c : {PixelCrop{-1, 0, 5, 5}, PixelCrop{0, -1, 5, 5}, PixelCrop{6, 0, 5, 5}, PixelCrop{0, 4, 5, 5}, PixelCrop{0, 0, 0, 5}})
    EXPECT_FALSE(scaled_argb_rows(s.rgba.data(), 10, 8, c, 4, 4, out.data(), 16, 0, scratch).has_value()) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  EXPECT_FALSE(scaled_argb_rows(s.rgba.data(), 10, 8, {0, 0, 10, 8}, 0, 4, out.data(), 16, 0, scratch).has_value());
  EXPECT_EQ(std::count(out.begin(), out.end(), 0xAB), 400);
}

}  // namespace
}  // namespace quillo::render_test
