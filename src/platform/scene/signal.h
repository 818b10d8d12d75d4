#pragma once
// Handlers attached to a view's events. A handler attached for a component carries that
// component's life token and is skipped (then dropped) once the component is gone, so no
// handler ever calls into a freed component.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quillo {

// Shared by a component and the handlers it attached; expires when the component is destroyed.
using LifeToken = std::shared_ptr<const void>;

template <class... Args>
class Signal {
 public:
  using Fn = std::function<void(Args...)>;

  // `owner` empty: the handler lives as long as the view (engine code, tests).
  void connect(Fn fn, const LifeToken& owner = {}) {
    slots_.push_back({std::move(fn), owner, owner != nullptr});
  }
  // Calls the live handlers in order. A handler may attach or remove handlers of this signal:
  // the list is read from a copy.
  void emit(Args... args) {
    prune();
    auto slots = slots_;
    for (auto& s : slots) {
      if (s.owned && s.owner.expired()) continue;
      s.fn(args...);
    }
  }
  bool empty() const {
    for (const auto& s : slots_)
      if (!s.owned || !s.owner.expired()) return false;
    return true;
  }
  size_t size() const {
    size_t n = 0;
    for (const auto& s : slots_) n += (!s.owned || !s.owner.expired()) ? 1 : 0;
    return n;
  }
  void clear() { slots_.clear(); }

 private:
  struct Slot {
    Fn fn;
    std::weak_ptr<const void> owner;
    bool owned = false;
  };
  void prune() {
    std::erase_if(slots_, [](const Slot& s) { return s.owned && s.owner.expired(); });
  }
  std::vector<Slot> slots_;
};

}  // namespace quillo
