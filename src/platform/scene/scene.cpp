/*
 * Holds a screen's views and components and runs the components' callbacks in order. A component
 * is woken and enabled by awake_all or on_active_changed, started by start_pending and only then
 * reached by update; flags on it record how far it got, so repeated calls do only what is still
 * due. Removal takes two steps: destroy_view marks and queues a subtree, and flush_destroyed frees
 * it later, after its components and bindings.
 */
#include "platform/scene/scene.h"

#include "platform/world/world.h"

#include <algorithm>

#include "platform/log/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/guard.h"

namespace quillo {

Scene::Scene(Engine& engine, std::string name, int build_index)
    : engine_(engine), name_(std::move(name)), build_index_(build_index) {
  steps_.set_error_log([this](std::string_view line) { engine_.services().log->line(line); });
}

Scene::~Scene() { destroy_all(); }

View* Scene::add_root(std::unique_ptr<View> v) {
  v->set_scene(this);
  roots_.push_back(std::move(v));
  return roots_.back().get();
}

View* Scene::find(std::string_view path, bool* ambiguous) const {
  const size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  const View* found = nullptr;
  for (const auto& r : roots_) {
    if (r->name == head) {
      // The flag is raised here but never cleared, so the caller sets it to false first. Between
      // roots of the same name, the first is used.
      if (found && ambiguous) *ambiguous = true;
      if (!found) found = r.get();
    }
  }
  if (!found) return nullptr;
  if (slash == std::string_view::npos) return const_cast<View*>(found);
  return found->find(path.substr(slash + 1), ambiguous);
}

View* Scene::find_by_name(std::string_view n) const {
  View* out = nullptr;
  for (const auto& r : roots_) {
    for_each_view(*r, [&](View& v) {
      if (!out && v.name == n) out = &v;
    });
    if (out) break;
  }
  return out;
}

View* Scene::main_canvas() const {
  for (const auto& r : roots_)
    if (r->canvas) return r.get();
  return roots_.empty() ? nullptr : roots_.front().get();
}

View* Scene::instantiate(const ViewTemplate& t, Vec2 screen_pos, float rotation) {
  View* canvas = main_canvas();
  if (!canvas || !t.prototype) return nullptr;
  View* v = canvas->add_child(t.prototype->clone());
  v->anchor = {0.5f, 0.5f};
  v->stretch.reset();
  v->stretch_x.reset();
  v->set_screen_position(screen_pos);
  v->rotation = rotation;
  return v;
}

void Scene::set_parent(View& v, View& new_parent, bool keep_screen_position) {
  View* old = v.parent();
  if (!old || old == &new_parent) return;
  // Both are read before the detach, because afterwards the view has lost the ancestors they
  // depend on.
  const Vec2 at = v.screen_position();
  const bool was_active = v.active_in_hierarchy();
  std::unique_ptr<View> owned = old->detach_child(&v);
  if (!owned) return;
  View* moved = new_parent.add_child(std::move(owned));
  if (keep_screen_position) moved->set_screen_position(at);
  const bool now_active = moved->active_in_hierarchy();
  // Callbacks run only when the move changes the effective state, as when a shown view goes under
  // a hidden parent.
  if (was_active != now_active) on_active_changed(*moved, now_active);
}

void Scene::destroy_view(View& v) {
  if (v.leaving_ || v.scene_ != this) return;
  for_each_view(v, [](View& x) { x.leaving_ = true; });
  leaving_.push_back(&v);
  // A view on its way out is no longer an address of its bindings.
  std::erase_if(bindings_, [](const Binding& b) { return b.view && b.view->leaving_; });
}

void Scene::flush_destroyed() {
  // OnDestroy may destroy more views: those go in the same pass.
  while (!leaving_.empty()) {
    std::vector<ViewRef> batch = std::move(leaving_);
    leaving_.clear();
    for (ViewRef& r : batch)
      if (View* v = r.get()) free_view(*v);
  }
}

void Scene::free_view(View& v) {
  // Components on the subtree go first, so nothing points into freed views.
  std::vector<View*> doomed;
  for_each_view(v, [&](View& x) { doomed.push_back(&x); });
  for (auto it = components_.begin(); it != components_.end();) {
    Component* c = it->get();
    if (std::find(doomed.begin(), doomed.end(), c->view_) != doomed.end()) {
      // Steps go first, so none is left to resume in a component about to be erased. The flags
      // then pick the callbacks: one that is awake but not live gets OnDestroy alone, and one
      // never woken gets neither.
      steps_.stop_owned_by(c);
      if (c->live_) guarded(*c, "OnDisable", [c] { c->OnDisable(); });
      if (c->awake_) guarded(*c, "OnDestroy", [c] { c->OnDestroy(); });
      it = components_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(bindings_, [&](const Binding& b) { return std::find(doomed.begin(), doomed.end(), b.view) != doomed.end(); });
  if (world_) world_->forget(doomed);
  if (engine_.focused_input() && std::find(doomed.begin(), doomed.end(), engine_.focused_input()) != doomed.end())
    engine_.focus(nullptr);
  if (View* p = v.parent()) {
    p->detach_child(&v);
  } else {
    std::erase_if(roots_, [&](const auto& r) { return r.get() == &v; });
  }
}

ViewTemplate* Scene::add_template(std::string n, std::unique_ptr<View> v) {
  auto t = std::make_unique<ViewTemplate>();
  t->name = n;
  t->prototype = std::move(v);
  ViewTemplate* raw = t.get();
  // Reusing a name frees the earlier template, so pointers to that one must not be kept.
  templates_[n] = std::move(t);
  return raw;
}

const ViewTemplate* Scene::find_template(const std::string& n) const {
  auto it = templates_.find(n);
  return it == templates_.end() ? nullptr : it->second.get();
}

Component* Scene::add_component(std::unique_ptr<Component> c, View& on, std::string type, std::string id) {
  c->view_ = &on;
  c->scene_ = this;
  c->type_ = std::move(type);
  c->id_ = std::move(id);
  // No callback runs here: the component waits for awake_all or for its view to become active. The
  // returned pointer survives growth of the vector, which moves only the owning pointers.
  components_.push_back(std::move(c));
  return components_.back().get();
}

Component* Scene::find_component(const std::string& id) const {
  for (const auto& c : components_)
    if (c->id_ == id) return c.get();
  return nullptr;
}

void Scene::awake_all() {
  // Awake for everything first, then OnEnable, as a freshly opened screen expects.
  for (size_t k = 0; k < components_.size(); ++k) {
    // Indexing, with size() read each time, lets a callback add components: the vector may
    // reallocate, and the newcomers are visited in the same pass.
    Component* c = components_[k].get();
    if (!c->awake_ && c->view_->active_in_hierarchy()) {
      // Set before the call, so a nested pass cannot wake it again, and an Awake that throws still
      // counts as done.
      c->awake_ = true;
      guarded(*c, "Awake", [c] { c->Awake(); });
    }
  }
  for (size_t k = 0; k < components_.size(); ++k) {
    Component* c = components_[k].get();
    if (c->awake_ && !c->live_ && c->enabled_ && c->view_->active_in_hierarchy()) {
      c->live_ = true;
      guarded(*c, "OnEnable", [c] { c->OnEnable(); });
    }
  }
}

void Scene::start_pending() {
  for (size_t k = 0; k < components_.size(); ++k) {
    Component* c = components_[k].get();
    // Nothing in the scene code clears started_, so hiding and showing the view later brings
    // OnDisable and OnEnable but no second Start.
    if (c->live_ && !c->started_) {
      c->started_ = true;
      guarded(*c, "Start", [c] { c->Start(); });
    }
  }
  if (!start_calls_.empty()) {
    // Moved out first, so a call that registers another leaves it for the next start_pending.
    auto calls = std::move(start_calls_);
    start_calls_.clear();
    for (auto& fn : calls) fn();
  }
}

void Scene::update(float dt) {
  for (size_t k = 0; k < components_.size(); ++k) {
    Component* c = components_[k].get();
    if (c->live_ && c->started_) guarded(*c, "Update", [c, dt] { c->Update(dt); });
  }
}

void Scene::destroy_all() {
  if (destroyed_) return;
  // Set first, so the destructor does nothing after an explicit call, and on_active_changed
  // ignores changes made during teardown.
  destroyed_ = true;
  steps_.stop_all();
  leaving_.clear();
  for (auto& c : components_)
    if (c->live_) {
      c->live_ = false;
      guarded(*c, "OnDisable", [&c] { c->OnDisable(); });
    }
  // A second pass, so that every live component has had OnDisable before the first OnDestroy,
  // while all of them still exist.
  for (auto& c : components_)
    if (c->awake_) guarded(*c, "OnDestroy", [&c] { c->OnDestroy(); });
  // Components and bindings hold raw view pointers, so the roots go last.
  components_.clear();
  bindings_.clear();
  roots_.clear();
}

void Scene::on_active_changed(View& v, bool now_active) {
  if (destroyed_) return;
  std::vector<View*> sub;
  for_each_view(v, [&](View& x) { sub.push_back(&x); });
  for (size_t k = 0; k < components_.size(); ++k) {
    Component* c = components_[k].get();
    if (std::find(sub.begin(), sub.end(), c->view_) == sub.end()) continue;
    if (!now_active) {
      // Steps die when their component's view goes inactive.
      steps_.stop_owned_by(c);
      if (c->live_) {
        c->live_ = false;
        guarded(*c, "OnDisable", [c] { c->OnDisable(); });
      }
    } else if (c->view_->active_in_hierarchy()) {
      // The check above is made per view, since a child can be switched off under a shown parent.
      // Unlike awake_all, this gives each component Awake and OnEnable back to back before the
      // next one is handled.
      if (!c->awake_) {
        c->awake_ = true;
        guarded(*c, "Awake", [c] { c->Awake(); });
      }
      if (!c->live_ && c->enabled_) {
        c->live_ = true;
        guarded(*c, "OnEnable", [c] { c->OnEnable(); });
      }
    }
  }
  if (!now_active && engine_.focused_input()) {
    if (std::find(sub.begin(), sub.end(), engine_.focused_input()) != sub.end()) engine_.focus(nullptr);
  }
}

bool Scene::first_fault(const std::string& line) {
  // Bounded: a fault whose text changes every frame is logged every frame.
  if (faults_.size() >= 256) return !faults_.contains(line);
  return faults_.insert(line).second;
}

Vec2 Scene::screen_size() const { return engine_.screen_size(); }

float Scene::canvas_scale() const {
  const Vec2 s = engine_.screen_size();
  const Vec2 ref = engine_.config().reference_canvas;
  if (ref.x <= 0 || ref.y <= 0) return 1.f;
  // The smaller ratio lets the whole reference canvas fit: a 540 x 1200 screen against 1080 x 1920
  // gives min(0.5, 0.625) = 0.5, and canvas_size() then returns 1080 x 2400. The floor keeps that
  // division away from zero when the screen size is zero.
  return std::max(1e-3f, std::min(s.x / ref.x, s.y / ref.y));
}

Vec2 Scene::canvas_size() const {
  const float k = canvas_scale();
  const Vec2 s = engine_.screen_size();
  return {s.x / k, s.y / k};
}

}  // namespace quillo

namespace quillo {

World& Scene::world() {
  if (!world_) world_ = std::make_unique<World>(*this);
  return *world_;
}

}  // namespace quillo
