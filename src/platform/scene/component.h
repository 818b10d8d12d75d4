#pragma once
// Behaviour on a view. Lifecycle: Awake → OnEnable → Start (before the first Update) →
// Update(dt) each frame → OnDisable → OnDestroy.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/scene/guard.h"
#include "platform/scene/services.h"
#include "platform/scene/signal.h"
#include "platform/scene/step.h"
#include "platform/scene/view.h"

namespace quillo {

class Scene;
class Engine;

class Component {
 public:
  virtual ~Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update(float /*dt*/) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  View* view() const { return view_; }
  Scene& scene() const { return *scene_; }
  Engine& engine() const;
  const Services& services() const;
  const std::string& id() const { return id_; }
  const std::string& type_name() const { return type_; }

  // Starts a timed step owned by this component. Refused (and logged) while the view is inactive.
  void StartCoroutine(Step step);
  void StopAllCoroutines();

  // Shorthands every screen uses.
  void log(std::string_view line) const;
  void open_scene(const std::string& name) const;
  void open_scene(int build_index) const;
  int screen_width() const;
  int screen_height() const;
  bool back_key_down() const;
  View* find_view(std::string_view name) const;  // by name anywhere in the active scene

  bool enabled() const { return enabled_; }
  void set_enabled(bool e);

  // Attach a handler to a view's events for as long as this component lives: once it is
  // destroyed the handler is never called again. False (and a log line) when the view is
  // missing or has no such control.
  bool on_tap(View* v, std::function<void()> fn);
  bool on_change(View* v, std::function<void(int)> fn);  // a dropdown pick
  bool on_edit(View* v, std::function<void(const std::string&)> fn);
  bool on_end_edit(View* v, std::function<void(const std::string&)> fn);
  // down, up, begin_drag, drag, end_drag or drop on any view.
  bool on_pointer(View* v, ViewEvent::Kind kind, std::function<void(const ViewEvent&)> fn);

  // The event being handled (a tap, a pick, a drag …), or nullptr outside event handling.
  const ViewEvent* event() const;
  View* event_view() const;

  // Expires when this component is destroyed (handlers attached for it hold it).
  const LifeToken& life() const { return life_; }

  // `fn` as a function for a service to call later (an image picker's answer): it does nothing
  // once this component is gone, and runs guarded, as the engine's own calls do.
  template <class F>
  auto callback(std::string operation, F fn) {
    return [life = std::weak_ptr<const void>(life_), this, operation = std::move(operation),
            fn = std::move(fn)](auto&&... args) {
      if (life.expired()) return;
      guarded(*this, operation, [&] { fn(std::forward<decltype(args)>(args)...); });
    };
  }

 private:
  friend class Scene;
  View* view_ = nullptr;
  Scene* scene_ = nullptr;
  std::string id_;
  std::string type_;
  bool enabled_ = true;
  bool awake_ = false;
  bool started_ = false;
  bool live_ = false;  // OnEnable ran and OnDisable has not
  LifeToken life_ = std::make_shared<int>(0);
};

}  // namespace quillo
