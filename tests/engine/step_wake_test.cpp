// How long the window may sleep: until the first timed step is due, not at all while a step
// waits for a frame or a condition.

#include <gtest/gtest.h>

#include "platform/scene/step.h"

namespace quillo {
namespace {

Step after(double s) { co_await seconds(s); }
Step each_frame() {
  for (;;) co_await next_frame();
}

TEST(StepWake, SleepLastsUntilTheFirstDueStep) {
  StepScheduler steps;
  steps.set_clock(10, 1);
  EXPECT_GT(steps.seconds_to_next(10), 1e6) << "no step: nothing to wake for";
  steps.start(after(2.0), nullptr);
  steps.start(after(0.5), nullptr);
  EXPECT_NEAR(steps.seconds_to_next(10), 0.5, 1e-9);
  EXPECT_NEAR(steps.seconds_to_next(10.4), 0.1, 1e-9);
  EXPECT_EQ(steps.seconds_to_next(11), 0) << "an overdue step";
  steps.start(each_frame(), nullptr);
  EXPECT_EQ(steps.seconds_to_next(10), 0);
  steps.stop_all();
}

}  // namespace
}  // namespace quillo
