#include "platform/render/repaint.h"

#include <algorithm>

namespace quillo {

std::vector<SDL_Rect> changed_areas(const std::vector<Paint>& before, const std::vector<Paint>& now, const SDL_Rect& screen) {
  auto sorted = [](const std::vector<Paint>& p) {
    std::vector<uint64_t> out;
    out.reserve(p.size());
    for (const Paint& q : p) out.push_back(q.hash);
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<uint64_t> had = sorted(before), has = sorted(now);
  std::vector<SDL_Rect> parts;
  auto add = [&](const std::vector<Paint>& from, const std::vector<uint64_t>& other) {
    for (const Paint& q : from) {
      if (std::binary_search(other.begin(), other.end(), q.hash)) continue;
      SDL_Rect r;
      if (SDL_IntersectRect(&q.area, &screen, &r)) parts.push_back(r);
    }
  };
  add(before, has);
  add(now, had);
  // Rectangles that touch or nearly do become one; too many become their union.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < parts.size() && !merged; ++i)
      for (size_t j = i + 1; j < parts.size() && !merged; ++j) {
        const SDL_Rect grown{parts[i].x - 16, parts[i].y - 16, parts[i].w + 32, parts[i].h + 32};
        if (!SDL_HasIntersection(&grown, &parts[j])) continue;
        SDL_UnionRect(&parts[i], &parts[j], &parts[i]);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
      }
  }
  if (parts.size() > 8) {
    SDL_Rect all = parts[0];
    for (const SDL_Rect& r : parts) SDL_UnionRect(&all, &r, &all);
    parts = {all};
  }
  return parts;
}

void subtract_rect(const SDL_Rect& a, const SDL_Rect& b, std::vector<SDL_Rect>& out) {
  SDL_Rect i;
  if (!SDL_IntersectRect(&a, &b, &i)) {
    out.push_back(a);
    return;
  }
  if (i.y > a.y) out.push_back({a.x, a.y, a.w, i.y - a.y});
  if (i.y + i.h < a.y + a.h) out.push_back({a.x, i.y + i.h, a.w, a.y + a.h - i.y - i.h});
  if (i.x > a.x) out.push_back({a.x, i.y, i.x - a.x, i.h});
  if (i.x + i.w < a.x + a.w) out.push_back({i.x + i.w, i.y, a.x + a.w - i.x - i.w, i.h});
}

}  // namespace quillo
