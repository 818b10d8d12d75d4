/*
 * Holds the running scene and carries it through each frame, from polling services and dispatching
 * input to updating components, changing scenes and rendering. Input waits in input_ until
 * dispatch_input; a press then finds its targets by hit test and keeps them in pressed_,
 * drag_target_ and drag_scroll_ for the moves and the release that follow. An open overlay gets
 * the press before the views do. What a press, key or scroll does to a view is left to the facet
 * kinds in facet_table. Calling open just records a request, which apply_scene_change carries out
 * near the end of the frame.
 */
#include "platform/scene/engine.h"

#include <algorithm>
#include <cmath>

#include "platform/http/http_client.h"
#include "platform/layout/loader.h"
#include "platform/log/log.h"
#include "platform/picker/picker.h"
#include "platform/scene/facet.h"
#include "platform/world/world.h"

namespace quillo {

namespace {

// Views that merely draw are passed over by the hit test, so a press on a plain label inside a
// button lands on the button.
bool takes_input(const View& v) {
  if (v.blocks_input || v.pointer.any()) return true;
  for (const FacetKind* k : facet_table().kinds())
    if (k->on(v) && k->takes_pointer(v)) return true;
  return false;
}

bool clips(const View& v) {
  if (v.clip) return true;
  for (const FacetKind* k : facet_table().kinds())
    if (k->on(v) && k->clips(v)) return true;
  return false;
}

// The kind that pans the view's contents (a scroll view), or nullptr.
const FacetKind* pan_kind(const View& v) {
  for (const FacetKind* k : facet_table().kinds())
    if (k->on(v) && k->pans(v)) return k;
  return nullptr;
}

// The nearest view from `v` up whose contents a drag moves.
View* pan_ancestor(View* v) {
  for (; v; v = v->parent())
    if (pan_kind(*v)) return v;
  return nullptr;
}

// The world hook: presses no view took go to the 3D layer; moves and releases always do, so it
// knows where the pointer is and ends its own drags.
void world_pointer(Scene* scene, Vec2 screen, InputEvent::Kind kind, Vec2 at, bool view_took) {
  World* w = scene ? scene->world_if_any() : nullptr;
  if (!w) return;
  // Set with each pointer event, because input is dispatched before frame gives the camera its
  // screen size for physics.
  w->camera.screen = screen;
  if (kind == InputEvent::Kind::down) {
    if (view_took) w->pointer_move(at);
    else w->pointer_down(at);
  } else if (kind == InputEvent::Kind::move) {
    w->pointer_move(at);
  } else if (kind == InputEvent::Kind::up) {
    w->pointer_up(at);
  }
}

bool is_within(const View* v, const View* ancestor) {
  for (; v; v = v->parent())
    if (v == ancestor) return true;
  return false;
}

// The first view from `v` up through its parents with handlers for `kind`.
View* route(View* v, ViewEvent::Kind kind) {
  // The signal is used without a null check, so kind must be one that has a signal; the callers
  // pass down, up and drop.
  for (; v; v = v->parent())
    if (!v->pointer.of(kind)->empty()) return v;
  return nullptr;
}

// A drag goes to the nearest draggable view, unless a scroll view comes first.
View* drag_owner(View* v) {
  // Draggable is tested before panning, so a view that is both gets dragged. A draggable card
  // inside a scroll view is found first and wins; from a plain picture in the same list the walk
  // reaches the scroll view and returns null, which leaves the move to scrolling.
  for (; v; v = v->parent()) {
    if (v->pointer.draggable()) return v;
    if (pan_kind(*v)) return nullptr;
  }
  return nullptr;
}

// Puts an event in the slot for the length of a call and restores the previous one afterwards,
// also when the call throws. A handler that sets off a second event therefore finds its own event
// again once the inner one is done.
struct EventScope {
  const ViewEvent*& slot;
  const ViewEvent* outer;
  EventScope(const ViewEvent*& s, const ViewEvent* e) : slot(s), outer(s) { slot = e; }
  ~EventScope() { slot = outer; }
};

}  // namespace

Engine::Engine(Services services, const Registry& registry, std::vector<SceneEntry> table, Vec2 screen_size,
               EngineConfig config)
    : services_(services), registry_(registry), config_(std::move(config)), table_(std::move(table)), screen_(screen_size) {}

// Runs while the engine's members still exist, so code called as the scene goes down can still use
// them.
Engine::~Engine() {
  if (scene_) scene_->destroy_all();
}

bool Engine::is_tablet_width(int w) const {
  return std::find(config_.tablet_widths.begin(), config_.tablet_widths.end(), w) != config_.tablet_widths.end();
}

const SceneEntry* Engine::entry(const std::string& name) const {
  for (const auto& e : table_)
    if (e.name == name) return &e;
  return nullptr;
}

const SceneEntry* Engine::entry(int build_index) const {
  for (const auto& e : table_)
    if (e.build_index == build_index) return &e;
  return nullptr;
}

// Both forms overwrite the same request, so the last call in a frame wins. The index of -1 marks a
// request by name.
void Engine::open(const std::string& name) {
  pending_ = name;
  pending_index_ = -1;
  has_pending_ = true;
}

void Engine::open(int build_index) {
  pending_.clear();
  pending_index_ = build_index;
  has_pending_ = true;
}

std::unique_ptr<Scene> Engine::load(const SceneEntry& e, std::string* error) {
  return load_scene_document(*this, e, error);
}

bool Engine::open_now(const std::string& name) {
  const SceneEntry* e = entry(name);
  if (!e) {
    last_error_ = "no scene named \"" + name + "\"";
    services_.log->line("scene: " + last_error_);
    return false;
  }
  std::string error;
  // The next scene is loaded completely before the current one is touched, so a failed load leaves
  // the current scene running.
  auto next = load(*e, &error);
  if (!next) {
    last_error_ = error;
    services_.log->line("scene: " + error);
    return false;
  }
  adopt(std::move(next));
  return true;
}

Scene& Engine::adopt(std::unique_ptr<Scene> next) {
  if (scene_) scene_->destroy_all();
  // These refer to views of the old scene. A press held across the change is forgotten, so its
  // release reaches no view in the new scene.
  pressed_ = drag_scroll_ = drag_target_ = focused_ = overlay_ = ViewRef();
  overlay_kind_ = nullptr;
  dragging_ = overlay_press_ = false;
  scene_ = std::move(next);
  // The clock is set before awake_all so that steps started in Awake count from the engine's
  // present time.
  scene_->steps().set_clock(time_, frame_);
  scene_->awake_all();
  return *scene_;
}

// Built in code rather than loaded, so it does not depend on the scene document that just failed.
void Engine::show_error_scene(const std::string& message) {
  // Something must be drawn: a plain card that says what went wrong.
  auto s = std::make_unique<Scene>(*this, "error", -1);
  auto canvas = std::make_unique<View>("Canvas");
  canvas->canvas = true;
  canvas->image = ImageFacet{};
  canvas->image->color = Color::hex(0xFFF8EE);
  auto card = std::make_unique<View>("message");
  card->size = {1300, 900};
  card->image = ImageFacet{};
  card->image->radius = 32;
  card->image->shadow = true;
  card->text = TextFacet{};
  card->text->text = "Something went wrong / Algo deu errado\n\n" + message;
  card->text->size = 40;
  canvas->add_child(std::move(card));
  s->add_root(std::move(canvas));
  adopt(std::move(s));
}

void Engine::apply_scene_change() {
  if (!has_pending_) return;
  // Cleared before the scene is opened: if the new scene calls open in Awake, that request sets
  // the flag again and is carried out in the next frame. Clearing it afterwards would lose the
  // request.
  has_pending_ = false;
  const SceneEntry* e = pending_index_ >= 0 ? entry(pending_index_) : entry(pending_);
  if (!e) {
    last_error_ = pending_index_ >= 0 ? "no scene with build index " + std::to_string(pending_index_)
                                      : "no scene named \"" + pending_ + "\"";
    services_.log->line("scene: " + last_error_);
    return;
  }
  // After a failed load the running scene stays; the error card appears when there is none to fall
  // back on.
  if (!open_now(e->name) && !scene_) show_error_scene(last_error_);
}

void Engine::show_toast(std::string text, float seconds) {
  if (text.empty()) return;
  ToastFacet t;
  t.text = std::move(text);
  // A length outside the range is replaced, not clamped: 30 stays 30, while 0 and 31 both become
  // 2.2. A new toast replaces one still showing.
  t.seconds = seconds > 0 && seconds <= 30 ? seconds : 2.2f;
  toast_ = std::move(t);
}

void Engine::focus(View* input) {
  if (focused_ == input) return;
  View* old = focused_.get();
  // Changed before the callbacks, so they already see the new focus. The second callback reads
  // focused_ again, since the first may have moved the focus or removed the view.
  focused_ = input;
  if (old) facet_table().each_on(*old, [&](const FacetKind& k) { k.focus_changed(*old, false, *this); });
  if (View* f = focused_.get()) facet_table().each_on(*f, [&](const FacetKind& k) { k.focus_changed(*f, true, *this); });
}

void Engine::pick(View& v, int index) {
  // The first kind that accepts the choice ends the search.
  for (const FacetKind* k : facet_table().kinds())
    if (k->on(v) && k->choose(v, index, *this)) return;
}

void Engine::open_overlay(View* v, const FacetKind* kind) {
  overlay_ = v;
  overlay_kind_ = v ? kind : nullptr;
  overlay_press_ = false;
}

void Engine::close_overlay() {
  overlay_ = ViewRef();
  overlay_kind_ = nullptr;
  overlay_press_ = false;
}

void Engine::during(const ViewEvent& e, const std::function<void()>& fn) {
  EventScope scope(event_, &e);
  fn();
}

// The event is a copy so that view can name the view whose handlers run. It lives on this call's
// stack, so a handler must not keep its address.
void Engine::deliver(View& v, ViewEvent e) {
  e.view = &v;
  EventScope scope(event_, &e);
  v.pointer.of(e.kind)->emit(e);
}

// Walks each tree in drawing order with its own stack and lets later matches replace earlier ones,
// so the topmost view is what remains. Null means there is no scene or no view there takes input.
View* Engine::hit_test(Vec2 at) const {
  if (!scene_) return nullptr;
  View* hit = nullptr;
  // Later in drawing order is on top; clipped parents hide what lies outside them.
  struct Item {
    View* v;
    bool visible;
  };
  for (const auto& root : scene_->roots()) {
    std::vector<Item> stack{{root.get(), true}};
    while (!stack.empty()) {
      auto [v, visible] = stack.back();
      stack.pop_back();
      // This skips the whole subtree, so children of an inactive or leaving view cannot be hit
      // either.
      if (!v->active() || v->leaving() || !v->catches_pointer) continue;
      if (visible && takes_input(*v) && v->contains_screen_point(at)) hit = v;
      // A child may stick out of its parent and still be hit there, unless some view above it
      // clips and the point lies outside that view.
      const bool child_visible = visible && (!clips(*v) || v->contains_screen_point(at));
      // Pushed last to first because the stack reverses them: children 2, 1, 0 go in and come out
      // as 0, 1, 2.
      for (size_t k = v->child_count(); k-- > 0;) stack.push_back({v->child(k), child_visible});
    }
  }
  return hit;
}

// Called twice a frame: before input, so hits are tested against current positions, and again
// before rendering.
void Engine::layout() {
  if (!scene_) return;
  const FacetTable& facets = facet_table();
  for (const auto& root : scene_->roots())
    for_each_view(*root, [&](View& v) {
      for (const FacetKind* k : facets.on(v)) k->arrange(v);
    });
}

void Engine::dispatch_input() {
  while (!input_.empty()) {
    // Taken out of the queue before it is handled, so a handler may push more input; the loop then
    // deals with that in the same frame.
    InputEvent e = std::move(input_.front());
    input_.pop_front();
    switch (e.kind) {
      case InputEvent::Kind::back:
        // Stays set until the end of frame, which is how Update gets to see the key.
        back_down_ = true;
        break;
      case InputEvent::Kind::text:
      case InputEvent::Kind::backspace:
      case InputEvent::Kind::enter:
        // Keys go to the focused view.
        if (View* f = focused_.get()) facet_table().each_on(*f, [&](const FacetKind& k) { k.key(*f, e, *this); });
        break;
      case InputEvent::Kind::wheel:
        // Mouse wheel: scrolls what is open over everything, else the view under the pointer.
        if (View* ov = overlay_.get(); ov && overlay_kind_) {
          overlay_kind_->overlay_wheel(*ov, e.at.y);
        } else if (View* sv = pan_ancestor(hit_test(last_at_))) {
          pan_kind(*sv)->wheel(*sv, e.at.y, scene_ ? scene_->canvas_scale() : 1.f);
        }
        break;
      case InputEvent::Kind::down: pointer_pressed(e.at); break;
      case InputEvent::Kind::move: pointer_moved(e.at); break;
      case InputEvent::Kind::up: pointer_released(e.at); break;
    }
  }
}

void Engine::pointer_pressed(Vec2 at) {
  last_at_ = press_at_ = at;
  overlay_press_ = false;
  dragging_ = false;
  if (View* ov = overlay_.get()) {
    // What is open over everything takes the press; a press outside it closes it.
    pressed_ = drag_scroll_ = drag_target_ = ViewRef();
    // Copied because close_overlay clears overlay_kind_ before overlay_close is called. A press
    // that closes the overlay is used up by that: the view beneath gets neither a press nor a tap.
    const FacetKind* kind = overlay_kind_;
    if (kind && kind->overlay_press(*ov, at, *this)) {
      overlay_press_ = true;
      return;
    }
    close_overlay();
    if (kind) kind->overlay_close(*ov);
    return;
  }
  const FacetTable& facets = facet_table();
  View* hit = hit_test(at);
  world_pointer(scene_.get(), screen_, InputEvent::Kind::down, at, hit != nullptr);
  pressed_ = hit;
  drag_target_ = drag_owner(hit);
  // At most one of the two is set, so a gesture either drags a view or scrolls, not both.
  drag_scroll_ = drag_target_ ? nullptr : pan_ancestor(hit);
  if (View* sv = drag_scroll_.get()) pan_kind(*sv)->pan_press(*sv);
  if (hit) facets.each_on(*hit, [&](const FacetKind& k) { k.press(*hit); });
  // A press on empty space has a null hit and takes the focus away too. This happens before the
  // down handlers run.
  if (focused_ && hit != focused_.get()) focus(nullptr);
  if (View* t = route(hit, ViewEvent::Kind::down)) deliver(*t, {ViewEvent::Kind::down, nullptr, at, {}, at, hit, nullptr});
}

void Engine::pointer_moved(Vec2 at) {
  world_pointer(scene_.get(), screen_, InputEvent::Kind::move, at, false);
  if (overlay_press_) {
    View* ov = overlay_.get();
    if (ov && overlay_kind_) overlay_kind_->overlay_move(*ov, at, press_at_, dragging_, *this);
    return;
  }
  if (!pressed_ && !drag_scroll_ && !drag_target_) {
    last_at_ = at;  // hover, for the wheel
    return;
  }
  const Vec2 d = at - last_at_;
  // Measured from the press and not from the last move, so many small steps add up to a drag.
  // Without something to drag or scroll the gesture never becomes one and can still end as a tap.
  if (!dragging_ && std::hypot(at.x - press_at_.x, at.y - press_at_.y) > kDragThreshold &&
      (drag_scroll_ || drag_target_)) {
    dragging_ = true;
    if (View* p = pressed_.get()) facet_table().each_on(*p, [&](const FacetKind& k) { k.unpress(*p); });
    if (View* sv = drag_scroll_.get()) pan_kind(*sv)->pan_begin(*sv);
    // Press at x = 100, move to 105, then to 130, where the threshold is passed: the first drag
    // carries 30, although the last step was just 25. A following move to 134 carries 4. The
    // target is read again after begin_drag because that handler may have removed it.
    if (View* t = drag_target_.get()) {
      deliver(*t, {ViewEvent::Kind::begin_drag, nullptr, at, {}, press_at_, hit_test(at), t});
      // The first drag carries the whole move since the press, so nothing of it is lost.
      if (View* again = drag_target_.get())
        deliver(*again, {ViewEvent::Kind::drag, nullptr, at, at - press_at_, press_at_, hit_test(at), again});
      last_at_ = at;
      return;
    }
  }
  if (dragging_) {
    if (View* t = drag_target_.get()) {
      deliver(*t, {ViewEvent::Kind::drag, nullptr, at, d, press_at_, hit_test(at), t});
    } else if (View* sv = drag_scroll_.get()) {
      if (const FacetKind* k = pan_kind(*sv)) k->pan(*sv, d, scene_ ? scene_->canvas_scale() : 1.f);
    }
  }
  last_at_ = at;
}

void Engine::pointer_released(Vec2 at) {
  world_pointer(scene_.get(), screen_, InputEvent::Kind::up, at, false);
  if (overlay_press_) {
    overlay_press_ = false;
    const bool scrolled = dragging_;
    dragging_ = false;
    View* ov = overlay_.get();
    // A release that ends a scroll is not passed on, so scrolling an open list picks nothing.
    if (scrolled || !ov || !overlay_kind_) return;
    overlay_kind_->overlay_release(*ov, at, *this);
    return;
  }
  const FacetTable& facets = facet_table();
  // Plain pointers are safe until the frame ends: views are freed only at its fixed point.
  View* target = pressed_.get();
  View* dragged = drag_target_.get();
  View* sv = drag_scroll_.get();
  const bool was_drag = dragging_;
  // Cleared before the handlers run, so they find no gesture in progress; the copies above carry
  // the rest of this release.
  pressed_ = drag_scroll_ = drag_target_ = ViewRef();
  dragging_ = false;
  if (sv)
    if (const FacetKind* k = pan_kind(*sv)) k->pan_end(*sv, was_drag);
  if (target) facets.each_on(*target, [&](const FacetKind& k) { k.unpress(*target); });
  View* hit = hit_test(at);
  // The up event goes to where the press began, even if the pointer has since left that view; hit
  // tells where it ended.
  if (View* t = route(target, ViewEvent::Kind::up))
    deliver(*t, {ViewEvent::Kind::up, nullptr, at, at - last_at_, press_at_, hit, dragged});
  // The drop is delivered before end_drag, so when the dragged view hears of the end, the view
  // beneath has already had its say.
  if (was_drag && dragged) {
    if (View* t = route(hit, ViewEvent::Kind::drop))
      deliver(*t, {ViewEvent::Kind::drop, nullptr, at, {}, press_at_, hit, dragged});
    if (!dragged->pointer.end_drag.empty())
      deliver(*dragged, {ViewEvent::Kind::end_drag, nullptr, at, {}, press_at_, hit, dragged});
  }
  // A drag is never a tap. Otherwise the pointer must be released over the pressed view or one of
  // its descendants: pressing a button and letting go beside it does nothing more.
  if (!target || was_drag) return;
  // Handlers above may have removed the press target (destroyed at the end of the frame).
  if (target->leaving() || !target->active_in_hierarchy() || !is_within(hit_test(at), target)) return;
  // The first kind that takes the tap has it (a button before a field).
  const ViewEvent tap{ViewEvent::Kind::tap, target, at, {}, press_at_, hit, nullptr};
  for (const FacetKind* k : facets.kinds())
    if (k->on(*target) && k->tap(*target, tap, *this)) break;
}

void Engine::frame(float dt) {
  ++frame_;
  dt_ = dt;
  time_ += dt;
  // Polled ahead of layout and input, so an answer that arrives now can already show in this
  // frame.
  services_.http->poll();
  services_.picker->poll();
  if (toast_) {
    toast_->time += dt;
    if (!toast_->playing()) toast_.reset();
  }
  if (scene_) {
    scene_->steps().set_clock(time_, frame_);
    const FacetTable& facets = facet_table();
    for (const auto& root : scene_->roots())
      for_each_view(*root, [&](View& v) {
        for (const FacetKind* k : facets.on(v)) k->advance(v, *this, dt);
      });
  }
  // 1. input
  layout();
  // A list closed by a pick in code (or hidden) no longer takes the next press.
  if (View* ov = overlay_.get();
      ov && (!ov->active_in_hierarchy() || !overlay_kind_ || !overlay_kind_->on(*ov) || !overlay_kind_->overlay_open(*ov)))
    overlay_ = ViewRef(), overlay_kind_ = nullptr;
  dispatch_input();
  if (scene_) {
    // 2. Start, 3. Update
    scene_->start_pending();
    scene_->update(dt);
    // 4. physics
    if (World* w = scene_->world_if_any()) {
      w->camera.screen = screen_;
      w->advance(dt);
    }
    // 5. timed steps
    scene_->steps().resume_ready(time_, frame_);
    // Views destroyed during the frame go here, when nothing is running over them.
    scene_->flush_destroyed();
  }
  // 6. scene change
  apply_scene_change();
  // Cleared after Update, the timed steps and the scene change, so all of them see the key, and
  // just for this frame.
  back_down_ = false;
  // 7. render
  if (renderer_ && scene_) {
    // Laid out again because handlers, Update or a new scene may have changed views since the pass
    // before input.
    layout();
    renderer_->render(*scene_);
  }
}

}  // namespace quillo
