#pragma once
// Every call from the engine into a screen's code (its operations, lifecycle, handlers, world
// notices and service answers) runs under `guarded`, as timed steps already do: an exception
// stops at that call, is logged with the component and the operation, and the frame goes on.
// One fault in a screen must never end the app, and the engine's own state is never left
// between two steps of its work, since nothing unwinds through it.

#include <string_view>
#include <utility>

namespace quillo {

class Component;

// Logs the exception being handled (call it inside a catch block) as
// "<id>.<operation> stopped by an error: <why> (<type>)". A line already logged in this scene
// is not logged again, so a fault in Update does not fill the log 60 times a second.
void report_fault(const Component& c, std::string_view operation) noexcept;

template <class F>
void guarded(const Component& c, std::string_view operation, F&& fn) noexcept {
  try {
    std::forward<F>(fn)();
  } catch (...) {
    report_fault(c, operation);
  }
}

}  // namespace quillo
