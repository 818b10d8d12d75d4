/*
 * Saves the surface pixels under a box's four corner squares, then blends them back over whatever
 * was drawn there since. keep fills one pixel store, a list of squares indexing into it, and the
 * radius; restore only reads these, so it needs the same surface after the latest keep.
 */
#include "platform/render/live_corners.h"

#include <algorithm>
#include <cmath>

namespace quillo {

bool CornerKeeper::keep(const SDL_Surface& s, const SDL_Rect& R, int r, const SDL_Rect& area) {
  // Cleared before the early returns, so a refused box leaves restore with no squares from the
  // previous one.
  kept_.clear();
  parts_.clear();
  radius_ = std::clamp(r, 0, std::min(R.w, R.h) / 2);
  if (radius_ <= 0 || s.format->BytesPerPixel != 4) return false;
  const SDL_Rect whole{0, 0, s.w, s.h};
  SDL_Rect inside;
  if (!SDL_IntersectRect(&area, &whole, &inside)) return false;
  const int rr = radius_;
  // The four corner squares and their circles' centres: left/right, top/bottom.
  for (int k = 0; k < 4; ++k) {
    const bool right = k & 1, bottom = k & 2;
    const SDL_Rect sq{right ? R.x + R.w - rr : R.x, bottom ? R.y + R.h - rr : R.y, rr, rr};
    SDL_Rect at;
    if (!SDL_IntersectRect(&sq, &inside, &at)) continue;
    const int cx2 = 2 * (right ? R.x + R.w - rr : R.x + rr), cy2 = 2 * (bottom ? R.y + R.h - rr : R.y + rr);
    parts_.push_back({at, cx2, cy2, kept_.size()});
    for (int y = at.y; y < at.y + at.h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s.pixels) + static_cast<size_t>(y) * static_cast<size_t>(s.pitch));
      kept_.insert(kept_.end(), row + at.x, row + at.x + at.w);
    }
  }
  return !parts_.empty();
}

void CornerKeeper::restore(SDL_Surface& s) const {
  const float R = static_cast<float>(radius_);
  for (const Part& p : parts_) {
    const uint32_t* from = kept_.data() + p.first;
    for (int y = p.at.y; y < p.at.y + p.at.h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s.pixels) + static_cast<size_t>(y) * static_cast<size_t>(s.pitch));
      const float dy = static_cast<float>(2 * y + 1 - p.cy2) * 0.5f;
      // The source pointer steps in the loop header, so the continue paths stay in line with the
      // saved pixels.
      for (int x = p.at.x; x < p.at.x + p.at.w; ++x, ++from) {
        const float dx = static_cast<float>(2 * x + 1 - p.cx2) * 0.5f;
        const float d = std::hypot(dx, dy);
        // With radius 8, the box's outermost top left pixel has dx = dy = -7.5, so d is about 10.6
        // and inside is 0: the saved pixel returns whole.
        const float inside = std::clamp(R - d + 0.5f, 0.f, 1.f);
        if (inside >= 1) continue;
        const uint32_t under = *from;
        if (inside <= 0) {
          row[x] = under;
          continue;
        }
        const uint32_t over = row[x];
        const auto w = static_cast<uint32_t>(std::lround(inside * 256.f)), iw = 256 - w;
        // Two channels share a word: 255 * 256 fits in 16 bits, so neither spills into the other.
        const uint32_t rb = (((over & 0x00FF00FFu) * w + (under & 0x00FF00FFu) * iw) >> 8) & 0x00FF00FFu;
        const uint32_t ga = ((((over >> 8) & 0x00FF00FFu) * w + ((under >> 8) & 0x00FF00FFu) * iw) >> 8) & 0x00FF00FFu;
        row[x] = rb | ga << 8;
      }
    }
  }
}

}  // namespace quillo
