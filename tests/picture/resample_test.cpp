#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/reference_resample.h"
#include "state/resample.h"

namespace quillo {
namespace {

Picture blank(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  return p;
}

uint8_t* at(Picture& p, int x, int y) { return &p.rgba[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4]; }
const uint8_t* at(const Picture& p, int x, int y) {
  return &p.rgba[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4];
}

Picture noise(int w, int h, uint32_t seed) {
  Picture p = blank(w, h);
  uint32_t s = seed * 2654435761u + 1;
  for (auto& b : p.rgba) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    b = static_cast<uint8_t>(s >> 24);
  }
  return p;
}

// The source carries one marked line per channel across the cropped axis: R on the last line
// that must be cut off, G on the first line kept, B and A on the two lines the last target line
// blends. Reading along columns for a wide source, along rows for a tall one.
struct CropCase {
  int width, height;
  bool alongColumns;
  int cutLine, firstKept, blendA, blendB;
};

class CropTest : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropTest, KeepsTheCentreAndBlendsTheRightLines) {
  const CropCase c = GetParam();
  Picture src = blank(c.width, c.height);
  const int lines = c.alongColumns ? c.width : c.height;
  const int across = c.alongColumns ? c.height : c.width;
  auto mark = [&](int line, int channel) {
    for (int k = 0; k < across; ++k) (c.alongColumns ? at(src, line, k) : at(src, k, line))[channel] = 255;
  };
  ASSERT_LT(c.blendB, lines);
  mark(c.cutLine, 0);
  mark(c.firstKept, 1);
  mark(c.blendA, 2);
  mark(c.blendB, 3);

  const Picture out = ResampleAndCrop(src, 600, 600);
  ASSERT_EQ(out.width, 600);
  ASSERT_EQ(out.height, 600);
  auto target = [&](int line, int k) { return c.alongColumns ? at(out, line, k) : at(out, k, line); };
  for (int line = 0; line < 600; ++line) {
    for (int k = 0; k < 600; k += 97) {
      SCOPED_TRACE("target line " + std::to_string(line));
      const uint8_t* px = target(line, k);
      EXPECT_EQ(px[0], 0);
      EXPECT_EQ(px[1], line == 0 ? 255 : 0);
      // Target lines 598 and 599 each take a third of blendA; 599 takes two thirds of blendB.
      EXPECT_NEAR(px[2], line == 598 || line == 599 ? 85 : 0, 1);
      EXPECT_NEAR(px[3], line == 599 ? 170 : 0, 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Resample, CropTest,
                         ::testing::Values(
                             // scale 0.75, 100 columns cut on each side
                             CropCase{1000, 800, true, 99, 100, 898, 899},
                             // scale 0.75, 100 rows cut at the bottom and at the top
                             CropCase{800, 1000, false, 99, 100, 898, 899},
                             // an odd leftover column falls on the right: 100 cut left, 101 right
                             CropCase{1001, 800, true, 99, 100, 898, 899}));

TEST(Resample, MatchingAspectScalesWithoutCrop) {
  struct Case {
    int w, h, tw, th, factor;
  };
  for (const Case c : {Case{600, 600, 600, 600, 1}, Case{300, 500, 300, 500, 1}, Case{1200, 1200, 600, 600, 2},
                       Case{1000, 500, 500, 250, 2}, Case{900, 1200, 300, 400, 3}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.tw) + "x" +
                 std::to_string(c.th));
    const Picture src = noise(c.w, c.h, static_cast<uint32_t>(c.w + c.h));
    const Picture out = ResampleAndCrop(src, c.tw, c.th);
    ASSERT_EQ(out.width, c.tw);
    ASSERT_EQ(out.height, c.th);
    if (c.factor == 1) {
      EXPECT_EQ(out.rgba, src.rgba);
      continue;
    }
    int mismatches = 0;
    for (int y = 0; y < c.th; ++y)
      for (int x = 0; x < c.tw; ++x)
        if (std::memcmp(at(out, x, y), at(src, x * c.factor, y * c.factor), 4) != 0) ++mismatches;
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(Resample, FastVersionGivesTheSameBytesAsThePlainLoop) {
  struct Case {
    int w, h, tw, th;
  };
  const Case cases[] = {
      {1, 1, 1, 1},       {1, 1, 5, 3},        {2, 3, 7, 11},       {3, 2, 600, 600},   {7, 7, 3, 3},
      {1, 100, 10, 10},   {100, 1, 10, 10},    {37, 513, 64, 17},   {513, 37, 17, 64},  {1001, 999, 600, 600},
      {403, 302, 114, 114}, {403, 302, 75, 133}, {1148, 1148, 600, 600}, {4032, 3024, 750, 1334},
      {3024, 4032, 1148, 1148}, {37, 513, 37, 513},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.tw) + "x" +
                 std::to_string(c.th));
    const Picture src = noise(c.w, c.h, seed++);
    const Picture fast = ResampleAndCrop(src, c.tw, c.th);
    const Picture plain = ResampleAndCropReference(src, c.tw, c.th);
    ASSERT_EQ(fast.width, c.tw);
    ASSERT_EQ(fast.height, c.th);
    EXPECT_TRUE(fast.rgba == plain.rgba);
    // Fed row by row, top first, as a decoder gives them: the same bytes.
    RowResampler rows(c.w, c.h, c.tw, c.th);
    const size_t stride = static_cast<size_t>(c.w) * 4;
    for (int k = 0; k < c.h; ++k)
      rows.push(src.rgba.data() + static_cast<size_t>(c.h - 1 - k) * stride,
                k ? src.rgba.data() + static_cast<size_t>(c.h - k) * stride : nullptr);
    EXPECT_TRUE(rows.take().rgba == plain.rgba);
  }
}

TEST(Resample, RowResamplerGivesNothingBeforeItsLastRowOrForABadSize) {
  const Picture src = noise(40, 30, 3);
  RowResampler rows(40, 30, 10, 10);
  for (int k = 0; k < 29; ++k) rows.push(src.rgba.data() + static_cast<size_t>(29 - k) * 160, nullptr);
  EXPECT_TRUE(rows.take().empty());
  RowResampler bad(40, 30, 0, 10);
  bad.push(src.rgba.data(), nullptr);
  EXPECT_TRUE(bad.take().empty());
}

TEST(Resample, UnusableInputGivesAnEmptyPicture) {
  Picture shortPixels = blank(4, 4);
  shortPixels.rgba.pop_back();
  EXPECT_TRUE(ResampleAndCrop(Picture{}, 600, 600).empty());
  EXPECT_TRUE(ResampleAndCrop(shortPixels, 600, 600).empty());
  EXPECT_TRUE(ResampleAndCrop(blank(4, 4), 0, 600).empty());
  EXPECT_TRUE(ResampleAndCrop(blank(4, 4), 600, -1).empty());
  // Into a buffer of the wrong size: refused, and nothing written.
  std::vector<uint8_t> out(10 * 10 * 4 - 1, 7);
  EXPECT_FALSE(ResampleAndCropInto(blank(4, 4), 10, 10, out));
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 7; }));
  out.resize(10 * 10 * 4, 7);
  EXPECT_TRUE(ResampleAndCropInto(noise(30, 20, 5), 10, 10, out));
  EXPECT_TRUE(out == ResampleAndCropReference(noise(30, 20, 5), 10, 10).rgba);
}

}  // namespace
}  // namespace quillo
