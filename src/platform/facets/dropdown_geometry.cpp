/*
 * Works out which option rows of a dropdown show and where, in screen pixels. The drawn row
 * rectangles and the option lookup both start from dropdown_list, so they share one scroll window
 * and side. Screen y grows upward but rows count down from the list's top edge.
 */
#include "platform/facets/dropdown_geometry.h"

#include <algorithm>

namespace quillo {

DropdownList dropdown_list(const View& v, Vec2 screen) {
  DropdownList out;
  if (!v.dropdown) return out;
  const auto& d = *v.dropdown;
  const int n = static_cast<int>(d.options.size());
  if (n <= 0) return out;
  // Holds the scroll so the last page stays full: 10 options scrolled to 7 start at 4 and show 6.
  out.first = std::clamp(d.scroll_first, 0, std::max(0, n - kDropdownVisibleItems));
  out.count = std::min(kDropdownVisibleItems, n - out.first);
  const Rect box = v.screen_bounds();
  out.item_h = std::max(1.f, d.item_height) * v.local_to_screen().scale_y();
  const float h = out.item_h * static_cast<float>(out.count);
  const bool fits_below = box.y - h >= 0;
  const bool fits_above = box.y + box.h + h <= screen.y;
  out.above = !fits_below && fits_above && screen.y > 0;
  out.area = {box.x, out.above ? box.y + box.h : box.y - h, box.w, h};
  return out;
}

Rect dropdown_item_rect(const View& v, int visible_index, Vec2 screen) {
  const DropdownList l = dropdown_list(v, screen);
  if (visible_index < 0 || visible_index >= l.count) return {};
  const float top = l.area.y + l.area.h;
  return {l.area.x, top - l.item_h * static_cast<float>(visible_index + 1), l.area.w, l.item_h};
}

int dropdown_option_at(const View& v, Vec2 point, Vec2 screen) {
  const DropdownList l = dropdown_list(v, screen);
  if (l.count == 0 || !l.area.contains(point)) return -1;
  const float top = l.area.y + l.area.h;
  // With 40-pixel rows, a point 90 below the top gives row 2.
  const int row = std::clamp(static_cast<int>((top - point.y) / l.item_h), 0, l.count - 1);
  return l.first + row;
}

}  // namespace quillo
