// The back key of screens without a record service: back through the scenes by build index.

#include <gtest/gtest.h>

#include "startup/screen_fixture.h"

namespace quillo {
namespace {

struct BackCase {
  int from;
  int to;  // the same index when the key does nothing
};

void PrintTo(const BackCase& c, std::ostream* os) { *os << c.from << " to " << c.to; }

class BackKey : public ::testing::TestWithParam<BackCase> {};

TEST_P(BackKey, OpensTheSceneTheRuleNames) {
  // Every scene a stand-in that carries the component.
  testing::ScreenFixture f({1080, 1920}, {}, true);
  const SceneEntry* e = f.engine->entry(GetParam().from);
  ASSERT_NE(e, nullptr);
  f.open(e->name);
  f.frames(2);
  EXPECT_EQ(f.scene().build_index(), GetParam().from);  // no key, no change
  f.engine->press_back();
  f.frames(1);
  EXPECT_EQ(f.scene().build_index(), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(Indices, BackKey,
                         ::testing::Values(BackCase{4, 3}, BackCase{6, 3}, BackCase{8, 3}, BackCase{10, 3},
                                           BackCase{7, 8}, BackCase{12, 8}, BackCase{5, 4}, BackCase{13, 12},
                                           BackCase{14, 13}, BackCase{1, 0}, BackCase{0, 0}),
                         [](const auto& i) { return std::to_string(i.param.from) + "_to_" + std::to_string(i.param.to); });

}  // namespace
}  // namespace quillo
