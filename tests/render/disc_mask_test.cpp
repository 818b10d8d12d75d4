// The disc mask measured a quarter at a time gives every pixel the coverage it has on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/disc_mask.h"

namespace quillo {
namespace {

uint32_t measured(int x, int y, int r, int inner) {
  const float R = static_cast<float>(r), Ri = static_cast<float>(inner);
  const float d = std::hypot(static_cast<float>(x) + 0.5f - R, static_cast<float>(y) + 0.5f - R);
  float a = std::clamp(R - d + 0.5f, 0.f, 1.f);
  if (inner > 0) a -= std::clamp(Ri - d + 0.5f, 0.f, 1.f);
  return (static_cast<uint32_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255.f)) << 24) | 0x00FFFFFFu;
}

TEST(DiscMask, EveryPixelHasItsOwnCoverage) {
  struct Case {
    int r, inner;
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{7, 0}, Case{24, 0}, Case{48, 0}, Case{360, 0}, Case{512, 0}, Case{5, 3},
                       Case{48, 44}, Case{60, 1}, Case{300, 290}}) {
    const int side = 2 * c.r, pitch = side + 3;  // a pitch wider than the disc: nothing past a row is written
    std::vector<uint32_t> px(static_cast<size_t>(pitch) * static_cast<size_t>(side), 0xDEADBEEFu);
    fill_disc(px.data(), pitch, c.r, c.inner);
    int wrong = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < pitch; ++x) {
        const uint32_t want = x < side ? measured(x, y, c.r, c.inner) : 0xDEADBEEFu;
        wrong += px[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x)] != want;
      }
    EXPECT_EQ(wrong, 0) << "r " << c.r << " inner " << c.inner;
  }
}

}  // namespace
}  // namespace quillo
