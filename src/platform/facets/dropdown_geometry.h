#pragma once
// Where an open dropdown's list lies on screen. Shared by the dropdown facet's drawing and its
// picking, so both agree to the pixel; needs no SDL.

#include "platform/scene/geometry.h"
#include "platform/scene/view.h"

namespace quillo {

inline constexpr int kDropdownVisibleItems = 6;

struct DropdownList {
  int first = 0;      // option index of the first visible row
  int count = 0;      // visible rows
  float item_h = 0;   // screen pixels per row
  Rect area;          // the whole list, screen pixels (origin bottom left)
  bool above = false; // shown above the box because there was no room below
};

// The list of an open (or about to open) dropdown. `screen` is the screen size in pixels;
// the list goes below the box unless only the space above can hold it. A view without a
// dropdown facet, or with no options, gives count 0.
DropdownList dropdown_list(const View& v, Vec2 screen);
// Row `visible_index` (0 = top row) of the list; an empty rect when out of range.
Rect dropdown_item_rect(const View& v, int visible_index, Vec2 screen);
// The option index under a screen point of an open dropdown, or -1.
int dropdown_option_at(const View& v, Vec2 point, Vec2 screen);

}  // namespace quillo
