#include "platform/render/disc_mask.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quillo {

// A screen-sized circle is a million pixels: only one quarter is measured (the others are its
// mirror images, to the bit), and along a row of a full disc the coverage only grows toward
// the centre, so the rest of the row once it is whole is filled without measuring.
void fill_disc(uint32_t* px, int pitch, int r, int inner) {
  const float R = static_cast<float>(r), Ri = static_cast<float>(inner);
  const auto at = [&](int x, int y) -> uint32_t& { return px[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x)]; };
  for (int y = 0; y < r; ++y) {
    for (int x = 0; x < r; ++x) {
      const float d = std::hypot(static_cast<float>(x) + 0.5f - R, static_cast<float>(y) + 0.5f - R);
      float a = std::clamp(R - d + 0.5f, 0.f, 1.f);
      if (inner > 0) a -= std::clamp(Ri - d + 0.5f, 0.f, 1.f);
      const auto alpha = static_cast<uint32_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255.f));
      const uint32_t v = (alpha << 24) | 0x00FFFFFFu;
      const int mx = 2 * r - 1 - x, my = 2 * r - 1 - y;
      if (alpha == 255 && inner <= 0) {
        std::fill_n(&at(x, y), mx - x + 1, v);
        std::fill_n(&at(x, my), mx - x + 1, v);
        break;
      }
      at(x, y) = at(mx, y) = at(x, my) = at(mx, my) = v;
    }
  }
}

}  // namespace quillo
