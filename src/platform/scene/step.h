#pragma once
// Timed steps: C++20 coroutines that a component starts and that resume between frames.
//
//   Step PassarTempo() { log("..."); co_await seconds(2); open("select_users"); }
//
// A step runs at once up to its first wait, like a call. It belongs to its component and
// dies with it, or when the component's view becomes inactive, or with the scene.
//
// A step may await a Task, a coroutine that hands back a value when it ends:
//
//   Task<bool> Upload() { auto req = co_await request(...); co_return req->result().ok; }
//   Step Send() { const bool ok = co_await Upload(); ... }
//
// A task runs only while it is awaited and dies with the step that awaits it. An error thrown
// in a task reaches the awaiting step; one that leaves the step goes to the scene's log.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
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

// What the scheduler keeps of a running step: its wait and the coroutine to resume when the
// wait is over (the step itself, or the task it awaits, however deep).
struct StepState {
  StepScheduler* scheduler = nullptr;
  Wait wait;
  std::coroutine_handle<> current;
  std::exception_ptr error;
};

// Every promise a wait can suspend knows the step it runs in.
struct StepPromiseBase {
  StepState* state = nullptr;
};

class Step {
 public:
  struct promise_type : StepPromiseBase {
    StepState own;
    promise_type() { state = &own; }
    Step get_return_object() { return Step(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    // A failing step ends alone; the scheduler logs why and the frame loop goes on.
    void unhandled_exception() { own.error = std::current_exception(); }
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

// Arms the wait of the step `h` runs in.
void arm_wait(StepState& s, std::coroutine_handle<> h, Wait w);
double step_clock(const StepState& s);
long long step_frame(const StepState& s);

template <class P>
concept InStep = std::is_base_of_v<StepPromiseBase, P>;

// Awaitables. They read the clock through the scheduler the step belongs to.
struct SecondsAwait {
  double seconds;
  bool await_ready() const noexcept { return false; }
  template <InStep P>
  void await_suspend(std::coroutine_handle<P> h) const {
    StepState& s = *h.promise().state;
    Wait w;
    w.kind = Wait::Kind::seconds;
    w.deadline = step_clock(s) + seconds;
    arm_wait(s, h, std::move(w));
  }
  void await_resume() const noexcept {}
};
struct FrameAwait {
  bool await_ready() const noexcept { return false; }
  template <InStep P>
  void await_suspend(std::coroutine_handle<P> h) const {
    Wait w;
    w.kind = Wait::Kind::frame;
    arm_wait(*h.promise().state, h, std::move(w));
  }
  void await_resume() const noexcept {}
};
struct UntilAwait {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  template <InStep P>
  void await_suspend(std::coroutine_handle<P> h) {
    Wait w;
    w.kind = Wait::Kind::until;
    w.condition = std::move(condition);
    arm_wait(*h.promise().state, h, std::move(w));
  }
  void await_resume() const noexcept {}
};

inline SecondsAwait seconds(double s) { return {s}; }
inline FrameAwait next_frame() { return {}; }

// GCC 12 keeps a temporary that is built by braces inside a co_await (a lambda with captures is
// one) in two places of the frame and destroys both: a shared_ptr captured by value then gives
// back a reference it never took, and what it points at is freed while others still hold it.
// So a condition that owns something is named before the wait, or the wait is request(...);
// one that only points ([this], [&x]) is safe to write in place.
template <class F>
concept SafeInPlaceCondition = std::is_trivially_destructible_v<std::remove_cvref_t<F>>;

template <class F>
  requires std::is_lvalue_reference_v<F> || SafeInPlaceCondition<F>
UntilAwait until(F&& c) {
  return {std::function<bool()>(std::forward<F>(c))};
}

// Waits for an object with done() (an HTTP request) and hands it back.
template <class Req>
struct RequestAwait {
  std::shared_ptr<Req> req;
  bool await_ready() const noexcept { return false; }
  template <InStep P>
  void await_suspend(std::coroutine_handle<P> h) {
    UntilAwait u{[r = req] { return r->done(); }};
    u.await_suspend(h);
  }
  std::shared_ptr<Req> await_resume() const noexcept { return req; }
};
template <class Req>
RequestAwait<Req> request(std::shared_ptr<Req> r) {
  return {std::move(r)};
}

namespace detail {
template <class T>
struct TaskResult {
  std::optional<T> value;
  void return_value(T v) { value = std::move(v); }
  T take() { return std::move(*value); }
};
template <>
struct TaskResult<void> {
  void return_void() {}
  void take() {}
};
}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : StepPromiseBase, detail::TaskResult<T> {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct Back {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
          promise_type& p = h.promise();
          if (p.state) p.state->current = p.continuation;
          return p.continuation ? p.continuation : std::noop_coroutine();
        }
        void await_resume() noexcept {}
      };
      return Back{};
    }
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&&) = delete;
  Task(const Task&) = delete;
  ~Task() {
    if (h_) h_.destroy();
  }

  // Awaited from a step or another task: runs until it ends, in that step's time.
  bool await_ready() const noexcept { return !h_; }
  template <InStep P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> caller) {
    promise_type& p = h_.promise();
    p.state = caller.promise().state;
    p.continuation = caller;
    p.state->current = h_;
    return h_;
  }
  T await_resume() {
    if (!h_) throw std::logic_error("awaited an empty task");
    promise_type& p = h_.promise();
    if (p.error) std::rethrow_exception(p.error);
    return p.take();
  }

 private:
  explicit Task(Handle h) : h_(h) {}
  Handle h_;
};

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
  // Where a step's uncaught error is reported (the scene's log); stderr when unset.
  void set_error_log(std::function<void(std::string_view)> log) { error_log_ = std::move(log); }

 private:
  struct Entry {
    Step::Handle h;
    Component* owner;
  };
  struct Running {
    Step::Handle h;
    bool kill = false;
  };
  void resume_one(Step::Handle h, Component* owner);
  // Marks `h` for destruction when it is running now, on any level; false when it is not.
  bool kill_if_running(Step::Handle h);
  std::vector<Entry> entries_;
  // The steps running now, innermost last: a step runs the steps it starts up to their first
  // wait. A running step that is stopped (it hid its own view, or a step it started did) is
  // destroyed once it is suspended again, never under its own feet.
  std::vector<Running> running_;
  double now_ = 0;
  long long frame_ = 0;
  std::function<void(std::string_view)> error_log_;
};

}  // namespace quillo
