// One frame's plan on its own: what changed between two plans, what opaque views drawn later
// hide, where the background shows, and hidden views made ready once.

#include "platform/render/repaint_plan.h"

#include "platform/render/frame_walk.h"
#include "platform/scene/facet.h"
#include "render/render_parts.h"
#include "support/fixture.h"

namespace quillo::render_test {
namespace {

bool same(const SDL_Rect& a, const SDL_Rect& b) { return SDL_RectEquals(&a, &b); }

int area(const std::vector<SDL_Rect>& rs) {
  int n = 0;
  for (const SDL_Rect& r : rs) n += r.w * r.h;
  return n;
}

class RepaintPlanTest : public OnSurface {
 protected:
  testing::TempDir dir_;
  FrameWalk painter{sdl_, dir_.path(), FontPaths::debian()};
  RepaintPlan plan;
  View a{"a"}, b{"b"}, c{"c"};
  const SDL_Rect screen{0, 0, W, H};

  // A view recorded with no facets: what it paints is its transform, box and place.
  void record(const View& v, SDL_Rect at, float x = 0) {
    PaintArgs args;
    args.m = Affine::translate({x, 0});
    args.box = {0, 0, float(at.w), float(at.h)};
    plan.record(v, FacetList{}, args, at, nullptr, painter);
  }
};

TEST_F(RepaintPlanTest, OnlyWhatChangedIsPaintedAgain) {
  plan.begin();
  record(a, {10, 10, 40, 40});
  record(b, {120, 80, 40, 40});
  plan.keep();
  plan.begin();
  record(a, {10, 10, 40, 40});
  record(b, {120, 80, 40, 40});
  EXPECT_TRUE(plan.changes(screen).empty()) << "nothing moved";
  plan.keep();

  plan.begin();
  record(a, {10, 10, 40, 40});
  record(b, {130, 80, 40, 40}, 10);  // moved right
  const auto parts = plan.changes(screen);
  ASSERT_EQ(parts.size(), 1u) << "where it was and where it is, as one";
  EXPECT_TRUE(same(parts[0], {120, 80, 50, 40}));
  plan.keep();

  plan.begin();
  record(a, {10, 10, 40, 40});
  const auto gone = plan.changes(screen);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_TRUE(same(gone[0], {130, 80, 40, 40})) << "a view gone is painted over";
}

TEST_F(RepaintPlanTest, OpaqueViewsDrawnLaterHideWhatIsUnder) {
  TextureCache cache(*target_, dir_.path(), FontPaths::debian());
  plan.begin();
  plan.take_part_in_covering(a);
  record(a, {10, 10, 100, 100});
  plan.add_solid({0, 0, 60, 200}, screen);  // drawn after a: hides its left half
  record(b, {0, 0, 60, 200});
  plan.take_part_in_covering(c);
  record(c, {20, 20, 20, 20});  // drawn after the solid: nothing hides it
  plan.prepare(cache);

  const auto& left = plan.unhidden(a, {10, 10, 100, 100});
  EXPECT_EQ(area(left), 50 * 100);
  EXPECT_FALSE(plan.hidden(a, screen));
  EXPECT_TRUE(plan.hidden(a, {10, 10, 40, 40})) << "where only the solid part shows";
  EXPECT_EQ(area(plan.unhidden(c, {20, 20, 20, 20})), 400);
  EXPECT_EQ(area(plan.background(screen)), W * H - 60 * H) << "no background under the solid";

  plan.unhidden(a, {10, 10, 100, 100});
  plan.cut_out({60, 10, 10, 10});
  EXPECT_EQ(area(plan.unhidden(a, {10, 10, 100, 100})), 50 * 100) << "cut_out does not outlive the list";
}

// Rounded cards cover two crossed bands each; cards in a grid, some overlapping, leave a
// ragged background. Its pieces must cover each uncovered pixel once and no covered one.
TEST_F(RepaintPlanTest, TheBackgroundOfManyOverlappingSolidsIsEachPixelOnce) {
  TextureCache cache(*target_, dir_.path(), FontPaths::debian());
  plan.begin();
  std::vector<SDL_Rect> solids;
  for (int k = 0; k < 12; ++k) {
    const SDL_Rect card{5 + 47 * (k % 4) + (k % 3) * 4, 4 + 50 * (k / 4) + (k % 2) * 3, 42, 46};
    solids.push_back({card.x, card.y + 6, card.w, card.h - 12});
    solids.push_back({card.x + 6, card.y, card.w - 12, card.h});
  }
  solids.push_back({-20, 140, 60, 40});  // reaching off the screen
  for (const SDL_Rect& r : solids) plan.add_solid(r, screen);
  record(a, screen);
  plan.prepare(cache);

  std::vector<int> truth(W * H, 0), painted(W * H, 0);
  for (const SDL_Rect& r : solids)
    for (int y = std::max(0, r.y); y < std::min(H, r.y + r.h); ++y)
      for (int x = std::max(0, r.x); x < std::min(W, r.x + r.w); ++x) truth[y * W + x] = 1;
  const SDL_Rect asked{3, 2, W - 9, H - 4};
  const auto& pieces = plan.background(asked);
  EXPECT_LT(pieces.size(), 256u) << "not given up as too ragged";
  for (const SDL_Rect& p : pieces)
    for (int y = p.y; y < p.y + p.h; ++y)
      for (int x = p.x; x < p.x + p.w; ++x) {
        const SDL_Point at{x, y};
        ASSERT_TRUE(SDL_PointInRect(&at, &asked)) << "outside the area asked for";
        ++painted[y * W + x];
      }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool in = x >= asked.x && x < asked.x + asked.w && y >= asked.y && y < asked.y + asked.h;
      ASSERT_EQ(painted[y * W + x], in && !truth[y * W + x] ? 1 : 0) << x << "," << y;
    }

  // Under the first card only, which its two bands and the next card's overlap cover.
  auto three_solids = [&] {
    plan.add_solid({10, 16, 40, 20}, screen);
    plan.add_solid({16, 10, 28, 32}, screen);
    plan.add_solid({40, 10, 30, 32}, screen);
  };
  plan.begin();
  three_solids();
  record(b, {16, 12, 50, 28});
  plan.prepare(cache);
  EXPECT_FALSE(plan.hidden(b, screen)) << "drawn after them";
  plan.begin();
  plan.take_part_in_covering(b);
  record(b, {16, 12, 50, 28});
  three_solids();
  record(c, {0, 0, 1, 1});
  plan.prepare(cache);
  EXPECT_TRUE(plan.hidden(b, screen)) << "covered by three overlapping solids together";
  EXPECT_TRUE(plan.unhidden(b, {16, 12, 50, 28}).empty());
  EXPECT_EQ(area(plan.unhidden(b, {8, 12, 58, 28})), 2 * 28 + 2 * 6 * 4) << "a strip at the left and the notches above and below the first";
}

TEST_F(RepaintPlanTest, AHiddenViewIsMadeReadyOnceUntilItsPaintChanges) {
  plan.begin();
  record(a, {10, 10, 40, 40});
  EXPECT_TRUE(plan.warm(a));
  EXPECT_FALSE(plan.warm(a));
  plan.keep();
  plan.begin();
  record(a, {10, 10, 40, 40});
  EXPECT_FALSE(plan.warm(a)) << "the same paint";
  plan.keep();
  plan.begin();
  record(a, {12, 10, 40, 40}, 2);
  EXPECT_TRUE(plan.warm(a)) << "moved";
}

}  // namespace
}  // namespace quillo::render_test
