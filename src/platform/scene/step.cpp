/*
 * Runs coroutine steps between frames. start() takes the handle out of a Step and resumes it up to
 * its first wait; resume_ready() later resumes the entries whose wait is over, and both go through
 * resume_one(). A suspended step that is stopped is destroyed at once, while one on the running_
 * stack is only marked, and resume_one() destroys it when control comes back. An ended step leaves
 * an empty handle in entries_ until a later sweep.
 */
#include "platform/scene/step.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

#include "platform/scene/component.h"

namespace quillo {

Step& Step::operator=(Step&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = o.h_;
    o.h_ = {};
  }
  return *this;
}

Step::~Step() {
  if (h_) h_.destroy();
}

// `h` may be a task deep inside the step, and it is the one to resume. A wait armed in frame 7 is
// not looked at before frame 8, even for seconds(0).
void arm_wait(StepState& s, std::coroutine_handle<> h, Wait w) {
  w.after_frame = s.scheduler ? s.scheduler->frame() : 0;
  s.wait = std::move(w);
  s.current = h;
}

double step_clock(const StepState& s) { return s.scheduler ? s.scheduler->now() : 0; }
long long step_frame(const StepState& s) { return s.scheduler ? s.scheduler->frame() : 0; }

StepScheduler::~StepScheduler() { stop_all(); }

void StepScheduler::start(Step step, Component* owner) {
  Step::Handle h = step.release();
  if (!h) return;
  h.promise().own.scheduler = this;
  entries_.push_back({h, owner});
  resume_one(h, owner);
}

void StepScheduler::resume_one(Step::Handle h, Component* owner) {
  StepState& s = h.promise().own;
  std::coroutine_handle<> next = s.current ? s.current : std::coroutine_handle<>(h);
  s.current = {};
  // The wait is over: what it held (a condition and what that shares) goes now, not when the
  // step next waits or ends.
  s.wait = {};
  // Pushed before the resume so that a stop from inside finds the step. Nested starts pop their
  // own entry, so back() is this step again afterwards.
  running_.push_back({h});
  next.resume();
  const bool kill = running_.back().kill || h.done();
  running_.pop_back();
  if (!kill) return;
  // `s` lives in the coroutine frame, so the error is read before destroy() frees it.
  if (s.error) {
    std::string why = "an unknown error";
    try {
      std::rethrow_exception(s.error);
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
    const std::string line =
        "step ended by an error: " + why + (owner ? " (" + owner->type_name() + ")" : std::string());
    if (error_log_) error_log_(line);
    else std::cerr << line << '\n';
  }
  // Emptied, not erased, because resume_ready() may be looping over the list by index.
  for (auto& x : entries_)
    if (x.h == h) x.h = {};
  h.destroy();
}

void StepScheduler::resume_ready(double now, long long frame) {
  now_ = now;
  frame_ = frame;
  // Steps started while resuming wait for the next frame; they are appended past `n`.
  const size_t n = entries_.size();
  for (size_t k = 0; k < n && k < entries_.size(); ++k) {
    Entry& e = entries_[k];
    if (!e.h) continue;
    auto& w = e.h.promise().own.wait;
    if (frame <= w.after_frame) continue;
    bool ready = false;
    switch (w.kind) {
      // The tolerance absorbs rounding: ten additions of 0.1 give slightly under 1.0 and still
      // meet a deadline of 1.0.
      case Wait::Kind::seconds: ready = now + 1e-9 >= w.deadline; break;
      case Wait::Kind::frame: ready = true; break;
      case Wait::Kind::until: ready = !w.condition || w.condition(); break;
      case Wait::Kind::none: ready = true; break;
    }
    if (!ready) continue;
    // The arguments go by value: a step started meanwhile can reallocate entries_ and leave `e`
    // dangling.
    resume_one(e.h, e.owner);
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.h; }), entries_.end());
}

// With now at 10 and deadlines 10.5 and 12 the answer is 0.5; an overdue deadline gives 0, not a
// negative time.
double StepScheduler::seconds_to_next(double now) const {
  double next = 1e9;
  for (const Entry& e : entries_) {
    if (!e.h) continue;
    const Wait& w = e.h.promise().own.wait;
    if (w.kind != Wait::Kind::seconds) return 0;
    next = std::min(next, std::max(0.0, w.deadline - now));
  }
  return next;
}

bool StepScheduler::kill_if_running(Step::Handle h) {
  bool found = false;
  for (Running& r : running_) {
    if (r.h == h) {
      r.kill = true;
      found = true;
    }
  }
  return found;
}

void StepScheduler::stop_owned_by(const Component* owner) {
  // By index: destroying a step may stop or start others.
  for (size_t k = 0; k < entries_.size(); ++k) {
    Step::Handle h = entries_[k].h;
    if (!h || entries_[k].owner != owner || kill_if_running(h)) continue;
    // Cleared before destroy(), so a destructor in the step that stops others cannot reach this
    // handle again.
    entries_[k].h = {};
    h.destroy();
  }
}

void StepScheduler::stop_all() {
  for (size_t k = 0; k < entries_.size(); ++k) {
    Step::Handle h = entries_[k].h;
    if (!h || kill_if_running(h)) continue;
    entries_[k].h = {};
    h.destroy();
  }
  // While a step runs, resume_ready() may be further up the call stack, so the emptied entries are
  // left to its sweep.
  if (running_.empty()) std::erase_if(entries_, [](const Entry& e) { return !e.h; });
}

size_t StepScheduler::count() const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return bool(e.h); }));
}

size_t StepScheduler::count_owned_by(const Component* owner) const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [owner](const Entry& e) { return e.h && e.owner == owner; }));
}

}  // namespace quillo
