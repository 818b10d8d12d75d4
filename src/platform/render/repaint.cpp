#include "platform/render/repaint.h"

#include <algorithm>
#include <cstdint>

namespace quillo {

namespace {

// Up to this many changed parts are merged pairwise; more (confetti: hundreds of small pieces)
// are merged on a grid of cells, which costs the same however many there are.
constexpr size_t kFewParts = 24;
constexpr int kCell = 32;        // pixels
constexpr size_t kMaxRuns = 96;  // each part painted walks the tree once

// The cells any part touches, as rectangles: runs of cells along each row, a run carried down
// while the next row has the same one. Where that makes too many, the cells are doubled.
std::vector<SDL_Rect> merged_on_grid(const std::vector<SDL_Rect>& parts, const SDL_Rect& screen) {
  for (int cell = kCell;; cell *= 2) {
    const int cols = (screen.w + cell - 1) / cell, rows = (screen.h + cell - 1) / cell;
    if (cols <= 0 || rows <= 0) return {};
    std::vector<uint8_t> marked(static_cast<size_t>(cols) * static_cast<size_t>(rows), 0);
    for (const SDL_Rect& r : parts) {
      const int c0 = (r.x - screen.x) / cell, c1 = (r.x - screen.x + r.w - 1) / cell;
      const int r0 = (r.y - screen.y) / cell, r1 = (r.y - screen.y + r.h - 1) / cell;
      for (int y = std::max(0, r0); y <= std::min(rows - 1, r1); ++y)
        std::fill(marked.begin() + y * cols + std::max(0, c0), marked.begin() + y * cols + std::min(cols - 1, c1) + 1, 1);
    }
    std::vector<SDL_Rect> out, open, next;
    for (int y = 0; y <= rows; ++y) {
      next.clear();
      for (int x = 0; y < rows && x < cols;) {
        if (!marked[static_cast<size_t>(y * cols + x)]) {
          ++x;
          continue;
        }
        const int x0 = x;
        while (x < cols && marked[static_cast<size_t>(y * cols + x)]) ++x;
        next.push_back({x0, y, x - x0, 1});
      }
      // A run the row above had too grows down; the others end there.
      for (SDL_Rect& n : next)
        for (SDL_Rect& o : open)
          if (o.w > 0 && o.x == n.x && o.w == n.w) {
            n = {o.x, o.y, o.w, o.h + 1};
            o.w = 0;
            break;
          }
      for (const SDL_Rect& o : open)
        if (o.w > 0) out.push_back(o);
      open.swap(next);
    }
    if (out.size() > kMaxRuns && cell < 256) continue;
    for (SDL_Rect& r : out) {
      const SDL_Rect px{screen.x + r.x * cell, screen.y + r.y * cell, r.w * cell, r.h * cell};
      SDL_IntersectRect(&px, &screen, &r);
    }
    return out;
  }
}

}  // namespace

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
  if (parts.size() > kFewParts) return merged_on_grid(parts, screen);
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
