#include "platform/render/disc_mask.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace quillo {

uint32_t disc_coverage(int x, int y, int r, int inner) {
  const float R = static_cast<float>(r), Ri = static_cast<float>(inner);
  const float d = std::hypot(static_cast<float>(x) + 0.5f - R, static_cast<float>(y) + 0.5f - R);
  float a = std::clamp(R - d + 0.5f, 0.f, 1.f);
  if (inner > 0) a -= std::clamp(Ri - d + 0.5f, 0.f, 1.f);
  return static_cast<uint32_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255.f));
}

// A screen-sized circle is a million pixels: only one quarter is measured (the others are its
// mirror images, to the bit), and along a row of a full disc the coverage only grows toward
// the centre, so the rest of the row once it is whole is filled without measuring.
void fill_disc(uint32_t* px, int pitch, int r, int inner) {
  const auto at = [&](int x, int y) -> uint32_t& { return px[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x)]; };
  for (int y = 0; y < r; ++y) {
    for (int x = 0; x < r; ++x) {
      const uint32_t alpha = disc_coverage(x, y, r, inner);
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

void blend_disc_corners(uint32_t* px, int pitch, const PxBox& clip, const PxBox& box, int r, const uint8_t rgba[4]) {
  if (r <= 0) return;
  const uint32_t mr = rgba[0], mg = rgba[1], mb = rgba[2], ma = rgba[3];
  // The copy of a white pixel of coverage `cov`, colour and alpha modulated, blended onto d:
  // the blend of SDL's software blitter, to the bit, so a corner looks as it did as a texture.
  const auto blend = [&](uint32_t cov, uint32_t d) {
    const uint32_t sa = cov * ma / 255;
    uint32_t sr = mr, sg = mg, sb = mb;
    if (sa < 255) sr = sr * sa / 255, sg = sg * sa / 255, sb = sb * sa / 255;
    const uint32_t k = 255 - sa;
    const uint32_t da = d >> 24, dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
    return (sa + k * da / 255) << 24 | (sr + k * dr / 255) << 16 | (sg + k * dg / 255) << 8 | (sb + k * db / 255);
  };
  // The inside of the disc has one coverage: its blend by table, a channel at a time.
  uint32_t full[4][256];
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t b = blend(255, v << 24 | v << 16 | v << 8 | v);
    full[0][v] = b & 0xFF000000u, full[1][v] = b & 0x00FF0000u, full[2][v] = b & 0x0000FF00u, full[3][v] = b & 0xFFu;
  }
  std::vector<uint8_t> row(static_cast<size_t>(r));
  const int cx0 = clip.x, cx1 = clip.x + clip.w, cy0 = clip.y, cy1 = clip.y + clip.h;
  // One row of a corner: `mirror` reads the quarter's row from its far end.
  const auto span = [&](int y, int x0, bool mirror) {
    if (y < cy0 || y >= cy1) return;
    uint32_t* p = px + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    const int from = std::max(x0, cx0), to = std::min(x0 + r, cx1);
    for (int x = from; x < to; ++x) {
      const uint32_t cov = row[static_cast<size_t>(mirror ? r - 1 - (x - x0) : x - x0)];
      if (cov == 0) continue;
      const uint32_t d = p[x];
      p[x] = cov == 255 ? full[0][d >> 24] | full[1][(d >> 16) & 0xFF] | full[2][(d >> 8) & 0xFF] | full[3][d & 0xFF] : blend(cov, d);
    }
  };
  for (int y = 0; y < r; ++y) {
    int x = 0;
    for (; x < r; ++x) {
      const uint32_t a = disc_coverage(x, y, r, 0);
      row[static_cast<size_t>(x)] = static_cast<uint8_t>(a);
      if (a == 255) break;
    }
    std::fill(row.begin() + std::min(x, r), row.end(), uint8_t{255});
    const int top = box.y + y, bottom = box.y + box.h - 1 - y;
    span(top, box.x, false);
    span(top, box.x + box.w - r, true);
    span(bottom, box.x, false);
    span(bottom, box.x + box.w - r, true);
  }
}

}  // namespace quillo
