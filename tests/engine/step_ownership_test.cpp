// What a step holds it gives back exactly once, and a step is never destroyed while it runs,
// also when steps start steps. Meant to be read under the sanitizer build as well.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/step.h"

namespace quillo {
namespace {

struct Shared {
  bool finished = false;
  bool done() const { return finished; }
};

// A condition that owns what it looks at may not be written in place inside a co_await: GCC 12
// destroys such a temporary twice. Named, or one that only points, it may.
struct Owns {
  std::shared_ptr<Shared> s;
  bool operator()() const { return s->done(); }
};
struct Points {
  const Shared* s;
  bool operator()() const { return s->done(); }
};
template <class F>
concept Awaitable = requires(F&& f) { until(std::forward<F>(f)); };
static_assert(!Awaitable<Owns>);
static_assert(Awaitable<Owns&>);
static_assert(Awaitable<const Owns&>);
static_assert(Awaitable<Points>);
static_assert(!Awaitable<decltype([s = std::shared_ptr<Shared>()] { return s->done(); })>);
static_assert(Awaitable<decltype([] { return true; })>);

// The cancel offer of a screen: started by the step that made the request, it waits a while,
// then for the same request.
Step Offer(std::shared_ptr<Shared> s, std::vector<std::string>& notes) {
  co_await seconds(1);
  const Owns finished{s};
  co_await until(finished);
  notes.push_back("offer saw the end");
}
Step Watch(std::shared_ptr<Shared> s, std::vector<std::string>& notes, StepScheduler& steps) {
  steps.start(Offer(s, notes), nullptr);
  co_await request(s);
  notes.push_back("watch saw the end");
}

TEST(StepOwnership, StepsWaitingOnOneSharedRequestGiveBackEveryReferenceTheyTook) {
  StepScheduler steps;
  std::vector<std::string> notes;
  auto shared = std::make_shared<Shared>();
  steps.start(Watch(shared, notes, steps), nullptr);
  long long frame = 0;
  for (double t = 0; t <= 2; t += 0.25) steps.resume_ready(t, ++frame);  // the offer waits now
  EXPECT_EQ(steps.count(), 2u);
  shared->finished = true;
  steps.resume_ready(2.25, ++frame);
  EXPECT_EQ(notes, (std::vector<std::string>{"watch saw the end", "offer saw the end"}));
  EXPECT_EQ(steps.count(), 0u);
  EXPECT_EQ(shared.use_count(), 1) << "a step gave back more than it took, or kept some";
}

// A step that a step started stops every step of their component before its own first wait:
// the starting step is still running underneath, so it ends at its next wait, not in the call.
Step StopsItsOwner(StepScheduler& steps, const Component& owner, std::vector<std::string>& notes) {
  steps.stop_owned_by(&owner);
  notes.push_back("inner stopped them");
  co_await next_frame();
  notes.push_back("inner resumed");
}
Step StartsTheStopper(StepScheduler& steps, Component& owner, std::vector<std::string>& notes) {
  const std::string mine = "outer goes on after the start";
  steps.start(StopsItsOwner(steps, owner, notes), &owner);
  notes.push_back(mine);
  co_await next_frame();
  notes.push_back("outer resumed");
}

Step next_frame_then_note(std::vector<std::string>& notes) {
  co_await next_frame();
  notes.push_back("other resumed");
}

TEST(StepOwnership, AStepStoppedByAStepItStartedEndsAtItsNextWait) {
  StepScheduler steps;
  Component owner, other;
  std::vector<std::string> notes;
  steps.start(next_frame_then_note(notes), &other);
  steps.start(StartsTheStopper(steps, owner, notes), &owner);
  EXPECT_EQ(notes, (std::vector<std::string>{"inner stopped them", "outer goes on after the start"}));
  EXPECT_EQ(steps.count_owned_by(&owner), 0u);
  EXPECT_EQ(steps.count_owned_by(&other), 1u) << "another component's step goes on";
  steps.resume_ready(1, 1);
  steps.resume_ready(2, 2);
  EXPECT_EQ(notes.back(), "other resumed");
  EXPECT_EQ(steps.count(), 0u);
}

}  // namespace
}  // namespace quillo
