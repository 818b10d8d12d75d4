#pragma once
// Timed steps: C++20 coroutines that a component starts and that resume between frames.
//
//   Step PassarTempo() { log("..."); co_await seconds(2); open("select_users"); }
//
// A step runs at once up to its first wait, like a call. It belongs to its component and
// dies with it, or when the component's view becomes inactive, or with the scene.

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace quillo {

class StepScheduler;
class Component;

struct Wait {
  enum class Kind { none, seconds, frame, until } kind = Kind::none;
  double deadline = 0;      // seconds: resume when the clock reaches it
  long long after_frame = 0;  // never resume in the frame the wait began
  std::function<bool()> condition;
};

class Step {
 public:
  struct promise_type {
    StepScheduler* scheduler = nullptr;
    Wait wait;
    Step get_return_object() { return Step(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Step() = default;
  explicit Step(Handle h) : h_(h) {}
  Step(Step&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Step& operator=(Step&& o) noexcept;
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;
  ~Step();
  Handle release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  Handle h_;
};

// Awaitables. They read the clock through the scheduler the step belongs to.
struct SecondsAwait {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Step::Handle h) const;
  void await_resume() const noexcept {}
};
struct FrameAwait {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Step::Handle h) const;
  void await_resume() const noexcept {}
};
struct UntilAwait {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Step::Handle h);
  void await_resume() const noexcept {}
};

inline SecondsAwait seconds(double s) { return {s}; }
inline FrameAwait next_frame() { return {}; }
inline UntilAwait until(std::function<bool()> c) { return {std::move(c)}; }

// Waits for an object with done() (an HTTP request) and hands it back.
template <class Req>
struct RequestAwait {
  std::shared_ptr<Req> req;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Step::Handle h) {
    UntilAwait u{[r = req] { return r->done(); }};
    u.await_suspend(h);
  }
  std::shared_ptr<Req> await_resume() const noexcept { return req; }
};
template <class Req>
RequestAwait<Req> request(std::shared_ptr<Req> r) {
  return {std::move(r)};
}

class StepScheduler {
 public:
  StepScheduler() = default;
  ~StepScheduler();
  StepScheduler(const StepScheduler&) = delete;
  StepScheduler& operator=(const StepScheduler&) = delete;

  // Runs the step up to its first wait, then keeps it until it ends.
  void start(Step step, Component* owner);
  // Resumes the steps whose wait is over; called once per frame after the clock moved.
  void resume_ready(double now, long long frame);
  void stop_owned_by(const Component* owner);
  void stop_all();
  size_t count() const;
  size_t count_owned_by(const Component* owner) const;
  // Seconds from `now` until some step may resume: 0 when one waits for a frame or a condition,
  // a very large number when none waits.
  double seconds_to_next(double now) const;

  double now() const { return now_; }
  long long frame() const { return frame_; }
  void set_clock(double now, long long frame) {
    now_ = now;
    frame_ = frame;
  }

 private:
  struct Entry {
    Step::Handle h;
    Component* owner;
  };
  void resume_one(Step::Handle h);
  std::vector<Entry> entries_;
  // A step that stops itself (it hid its own view) is destroyed once it is suspended again.
  Step::Handle running_{};
  bool kill_running_ = false;
  double now_ = 0;
  long long frame_ = 0;
};

}  // namespace quillo
