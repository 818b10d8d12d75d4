#pragma once
// A scene owns its views, its components and their timed steps.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/geometry.h"
#include "platform/scene/step.h"
#include "platform/scene/view.h"

namespace quillo {

class Engine;
class World;

// A control bound to an operation by the scene document: what the driver's "@component.Operation"
// addresses look up.
struct Binding {
  View* view = nullptr;
  std::string event;  // "tap", "change", "edit", "end_edit"
  std::string call;   // "component.Operation"
  std::optional<std::string> arg;  // the argument as the document writes it
};

// A subtree that components copy at run time.
struct ViewTemplate {
  std::string name;
  std::unique_ptr<View> prototype;
};

class Scene {
 public:
  Scene(Engine& engine, std::string name, int build_index);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int build_index() const { return build_index_; }
  Engine& engine() const { return engine_; }

  // Views.
  View* add_root(std::unique_ptr<View> v);
  const std::vector<std::unique_ptr<View>>& roots() const { return roots_; }
  View* find(std::string_view path, bool* ambiguous = nullptr) const;  // "Root/child/..."
  View* find_by_name(std::string_view name) const;                    // first match, depth first
  View* main_canvas() const;
  // Copies a template under the first canvas, at a screen position with a rotation.
  View* instantiate(const ViewTemplate& t, Vec2 screen_pos, float rotation = 0);
  // Moves a view under another; keep_screen_position keeps where it shows.
  void set_parent(View& v, View& new_parent, bool keep_screen_position = true);
  // The view and its subtree leave at the end of the frame (after the timed steps): until then
  // they stay in place, so handlers and steps running now never touch freed memory, but the
  // pointer no longer hits them. Their components get OnDisable and OnDestroy then.
  void destroy_view(View& v);
  // Frees the views destroyed so far; the engine calls it once a frame.
  void flush_destroyed();

  // Templates.
  ViewTemplate* add_template(std::string name, std::unique_ptr<View> v);
  const ViewTemplate* find_template(const std::string& name) const;

  // Components.
  Component* add_component(std::unique_ptr<Component> c, View& on, std::string type, std::string id);
  Component* find_component(const std::string& id) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T>
  T* find_component_of() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }

  // Bindings, in the order the document gives them; a destroyed view's bindings leave with it.
  void add_binding(Binding b) { bindings_.push_back(std::move(b)); }
  const std::vector<Binding>& bindings() const { return bindings_; }

  // Lifecycle, driven by the engine.
  void awake_all();                // Awake + OnEnable of every component on an active view
  void start_pending();            // Start of components that have not started
  void update(float dt);
  void destroy_all();              // OnDisable + OnDestroy, steps stopped
  StepScheduler& steps() { return steps_; }
  // Calls the document asks for once every component has started (for example a download).
  void add_start_call(std::function<void()> fn) { start_calls_.push_back(std::move(fn)); }
  void on_active_changed(View& v, bool now_active);
  // False for a fault line this scene has logged already (scene/guard.h).
  bool first_fault(const std::string& line);

  // The 3D layer, made on first use (platform/world/world.h).
  World& world();
  World* world_if_any() const { return world_.get(); }

  // Screen.
  Vec2 screen_size() const;
  float canvas_scale() const;
  Vec2 canvas_size() const;

 private:
  Engine& engine_;
  std::string name_;
  int build_index_;
  std::vector<std::unique_ptr<View>> roots_;
  std::unique_ptr<World> world_;  // after roots_: goes first, while the views it hosts on still exist
  std::map<std::string, std::unique_ptr<ViewTemplate>> templates_;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<Binding> bindings_;
  StepScheduler steps_;
  std::vector<std::function<void()>> start_calls_;
  bool destroyed_ = false;
  std::vector<ViewRef> leaving_;
  std::set<std::string> faults_;
  void free_view(View& v);
};

}  // namespace quillo
