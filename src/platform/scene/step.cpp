#include "platform/scene/step.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace quillo {

void Step::promise_type::unhandled_exception() {
  // A failing step ends alone; the frame loop goes on.
  try {
    throw;
  } catch (const std::exception& e) {
    std::cerr << "step ended by an error: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "step ended by an unknown error\n";
  }
}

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

void SecondsAwait::await_suspend(Step::Handle h) const {
  auto& p = h.promise();
  p.wait = {};
  p.wait.kind = Wait::Kind::seconds;
  p.wait.deadline = (p.scheduler ? p.scheduler->now() : 0) + seconds;
  p.wait.after_frame = p.scheduler ? p.scheduler->frame() : 0;
}

void FrameAwait::await_suspend(Step::Handle h) const {
  auto& p = h.promise();
  p.wait = {};
  p.wait.kind = Wait::Kind::frame;
  p.wait.after_frame = p.scheduler ? p.scheduler->frame() : 0;
}

void UntilAwait::await_suspend(Step::Handle h) {
  auto& p = h.promise();
  p.wait = {};
  p.wait.kind = Wait::Kind::until;
  p.wait.condition = std::move(condition);
  p.wait.after_frame = p.scheduler ? p.scheduler->frame() : 0;
}

StepScheduler::~StepScheduler() { stop_all(); }

void StepScheduler::start(Step step, Component* owner) {
  Step::Handle h = step.release();
  if (!h) return;
  h.promise().scheduler = this;
  entries_.push_back({h, owner});
  resume_one(h);
}

void StepScheduler::resume_one(Step::Handle h) {
  const Step::Handle outer = running_;
  const bool outer_kill = kill_running_;
  running_ = h;
  kill_running_ = false;
  h.resume();
  const bool kill = kill_running_ || h.done();
  running_ = outer;
  kill_running_ = outer_kill;
  if (!kill) return;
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
    auto& w = e.h.promise().wait;
    if (frame <= w.after_frame) continue;
    bool ready = false;
    switch (w.kind) {
      case Wait::Kind::seconds: ready = now + 1e-9 >= w.deadline; break;
      case Wait::Kind::frame: ready = true; break;
      case Wait::Kind::until: ready = !w.condition || w.condition(); break;
      case Wait::Kind::none: ready = true; break;
    }
    if (!ready) continue;
    resume_one(e.h);
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.h; }), entries_.end());
}

double StepScheduler::seconds_to_next(double now) const {
  double next = 1e9;
  for (const Entry& e : entries_) {
    if (!e.h) continue;
    const Wait& w = e.h.promise().wait;
    if (w.kind != Wait::Kind::seconds) return 0;
    next = std::min(next, std::max(0.0, w.deadline - now));
  }
  return next;
}

void StepScheduler::stop_owned_by(const Component* owner) {
  for (auto& e : entries_) {
    if (e.h && e.owner == owner) {
      if (e.h == running_) {
        kill_running_ = true;
        continue;
      }
      Step::Handle h = e.h;
      e.h = {};
      h.destroy();
    }
  }
}

void StepScheduler::stop_all() {
  for (auto& e : entries_) {
    if (e.h && e.h == running_) {
      kill_running_ = true;
      continue;
    }
    if (e.h) {
      Step::Handle h = e.h;
      e.h = {};
      h.destroy();
    }
  }
  std::erase_if(entries_, [](const Entry& e) { return !e.h; });
}

size_t StepScheduler::count() const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return bool(e.h); }));
}

size_t StepScheduler::count_owned_by(const Component* owner) const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [owner](const Entry& e) { return e.h && e.owner == owner; }));
}

}  // namespace quillo
