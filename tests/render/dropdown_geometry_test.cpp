// Where an open dropdown's rows lie, shared by drawing and picking.

#include <gtest/gtest.h>

#include "platform/facets/dropdown_geometry.h"

namespace quillo {
namespace {

// A dropdown box at x 100..300, y 475..525 on a 400 × 800 screen, rows 40 high.
struct DropdownGeometry : ::testing::Test {
  DropdownGeometry() {
    v.position = {200, 500};
    v.size = {200, 50};
    v.dropdown = DropdownFacet{};
    v.dropdown->item_height = 40;
    for (int k = 0; k < 10; ++k) v.dropdown->options.push_back("option " + std::to_string(k));
  }
  View v{"dd"};
  const Vec2 screen{400, 800};
};

TEST_F(DropdownGeometry, RowsHangBelowTheBoxAndPickTheOptionUnderThePoint) {
  const DropdownList l = dropdown_list(v, screen);
  EXPECT_EQ(l.first, 0);
  EXPECT_EQ(l.count, kDropdownVisibleItems);
  EXPECT_FALSE(l.above);
  const Rect r0 = dropdown_item_rect(v, 0, screen);
  EXPECT_FLOAT_EQ(r0.x, 100);
  EXPECT_FLOAT_EQ(r0.w, 200);
  EXPECT_FLOAT_EQ(r0.y + r0.h, 475);
  EXPECT_FLOAT_EQ(r0.h, 40);
  for (int k = 0; k < l.count; ++k) {
    const Rect r = dropdown_item_rect(v, k, screen);
    EXPECT_EQ(dropdown_option_at(v, {r.x + 5, r.y + r.h / 2}, screen), k);
  }
  EXPECT_EQ(dropdown_item_rect(v, l.count, screen).w, 0);
  EXPECT_EQ(dropdown_option_at(v, {200, 500}, screen), -1);  // on the box itself
  EXPECT_EQ(dropdown_option_at(v, {50, 455}, screen), -1);   // beside the list
  EXPECT_EQ(dropdown_option_at(v, {200, 475 - 6 * 40 - 1}, screen), -1);
}

TEST_F(DropdownGeometry, ScrolledListsShowLaterOptionsAndClampTheFirst) {
  v.dropdown->scroll_first = 3;
  EXPECT_EQ(dropdown_option_at(v, {200, 475 - 20}, screen), 3);
  EXPECT_EQ(dropdown_option_at(v, {200, 475 - 100}, screen), 5);
  v.dropdown->scroll_first = 9;  // would leave one row: the last six stay in view
  EXPECT_EQ(dropdown_list(v, screen).first, 4);
  v.dropdown->scroll_first = -5;
  EXPECT_EQ(dropdown_list(v, screen).first, 0);
  v.dropdown->options.resize(2);
  EXPECT_EQ(dropdown_list(v, screen).count, 2);
  EXPECT_EQ(dropdown_option_at(v, {200, 475 - 100}, screen), -1);
  v.dropdown->options.clear();
  EXPECT_EQ(dropdown_option_at(v, {200, 475 - 20}, screen), -1);
  View plain;
  EXPECT_EQ(dropdown_option_at(plain, {0, 0}, screen), -1);
}

TEST_F(DropdownGeometry, OpensAboveWhenOnlyThatHasRoomAndFollowsTheScale) {
  v.position = {200, 150};  // box y 125..175: six rows of 40 do not fit below
  DropdownList l = dropdown_list(v, screen);
  EXPECT_TRUE(l.above);
  EXPECT_FLOAT_EQ(l.area.y, 175);
  EXPECT_EQ(dropdown_option_at(v, {200, 175 + 6 * 40 - 10}, screen), 0);  // the top row is still the first
  EXPECT_EQ(dropdown_option_at(v, {200, 175 + 10}, screen), 5);

  v.position = {200, 500};
  v.scale = {2, 2, 1};
  l = dropdown_list(v, screen);
  EXPECT_FLOAT_EQ(l.item_h, 80);
  EXPECT_FLOAT_EQ(l.area.x, 0);
  EXPECT_FLOAT_EQ(l.area.y + l.area.h, 450);
}

}  // namespace
}  // namespace quillo
