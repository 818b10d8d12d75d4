/*
 * Carries out what a component asks of its scene, its engine and the views around it: starting
 * timed steps, listening to events, switching itself on and off, and logging faults. Handlers are
 * wrapped in guarded under a name such as "tap on Canvas/ok" and connected with life_, the token
 * that expires with the component. The engine and its services are reached through scene_, so that
 * must be set first; log and event also cope without it.
 */
#include "platform/scene/component.h"

#include "platform/log/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene.h"

namespace quillo {

Engine& Component::engine() const { return scene_->engine(); }
const Services& Component::services() const { return scene_->engine().services(); }

// A refused step is dropped, not kept for later, so the caller has to start it again once the view
// is active. The this pointer passed as owner is what StopAllCoroutines uses to name the steps to
// stop.
void Component::StartCoroutine(Step step) {
  if (!view_ || !view_->active_in_hierarchy()) {
    log("step not started: " + type_ + " on " + (view_ ? view_->path() : std::string("?")) + " is inactive");
    return;
  }
  scene_->steps().start(std::move(step), this);
}

void Component::StopAllCoroutines() { scene_->steps().stop_owned_by(this); }

void Component::log(std::string_view line) const {
  if (scene_) services().log->line(line);
}

// Both forms just record a request. The engine swaps scenes near the end of its frame, so code
// after this call still runs in the old scene.
void Component::open_scene(const std::string& name) const { engine().open(name); }
void Component::open_scene(int build_index) const { engine().open(build_index); }
int Component::screen_width() const { return static_cast<int>(engine().screen_size().x); }
int Component::screen_height() const { return static_cast<int>(engine().screen_size().y); }
bool Component::back_key_down() const { return engine().back_key_down(); }
View* Component::find_view(std::string_view name) const { return scene_->find_by_name(name); }

// Call it only while an exception is being handled: the bare throw raises that exception again to
// learn its text, and with none in flight it would end the program. A resulting line looks like
// "card.Update stopped by an error: bad index (CardView)".
void report_fault(const Component& c, std::string_view operation) noexcept {
  try {
    std::string why = "an unknown error";
    try {
      throw;
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
    const std::string line = c.id() + "." + std::string(operation) + " stopped by an error: " + why + " (" +
                             c.type_name() + ")";
    Scene* s = c.view() && c.view()->scene() ? c.view()->scene() : nullptr;
    // The scene decides from the text whether the line is logged. Without a view or a scene there
    // is nothing to ask, and the line goes straight to log.
    if (!s || s->first_fault(line)) c.log(line);
  } catch (...) {
    // Nothing is left to tell it with (no memory for the line): the frame goes on all the same.
  }
}

namespace {
// What a handler attached for a component is called in a fault line: "tap on Canvas/ok".
std::string handler_name(const char* event, const View& v) { return std::string(event) + " on " + v.path(); }

const char* pointer_event_name(ViewEvent::Kind k) {
  switch (k) {
    case ViewEvent::Kind::down: return "down";
    case ViewEvent::Kind::up: return "up";
    case ViewEvent::Kind::begin_drag: return "begin_drag";
    case ViewEvent::Kind::drag: return "drag";
    case ViewEvent::Kind::end_drag: return "end_drag";
    case ViewEvent::Kind::drop: return "drop";
    default: return "pointer";
  }
}

// True means the handler cannot be attached, and the reason has been logged. Callers work out has
// with a null check of their own, so v may be null here; the line then ends at "a missing view"
// and names no control.
bool missing(const Component& c, View* v, bool has, const char* what) {
  if (v && has) return false;
  c.log("<quillo>" + c.type_name() + ": cannot listen to " + (v ? v->path() : std::string("a missing view")) +
        (v ? std::string(": it has no ") + what : std::string()));
  return true;
}
}  // namespace

bool Component::on_tap(View* v, std::function<void()> fn) {
  if (missing(*this, v, v && v->button, "button")) return false;
  // The name is built now, so a view that moves in the tree later keeps its old path in fault
  // lines. The handler holds a plain this, which is why the connection is tied to life_.
  v->button->on_tap.connect([this, fn = std::move(fn), at = handler_name("tap", *v)] { guarded(*this, at, fn); }, life_);
  return true;
}

bool Component::on_change(View* v, std::function<void(int)> fn) {
  if (missing(*this, v, v && v->dropdown, "dropdown")) return false;
  // guarded takes a function without arguments, so an inner lambda carries the picked index to fn.
  // The two text handlers below do the same with their string.
  v->dropdown->on_change.connect(
      [this, fn = std::move(fn), at = handler_name("change", *v)](int k) { guarded(*this, at, [&] { fn(k); }); }, life_);
  return true;
}

bool Component::on_edit(View* v, std::function<void(const std::string&)> fn) {
  if (missing(*this, v, v && v->input, "text input")) return false;
  v->input->on_change.connect([this, fn = std::move(fn), at = handler_name("edit", *v)](
                                  const std::string& t) { guarded(*this, at, [&] { fn(t); }); },
                              life_);
  return true;
}

bool Component::on_end_edit(View* v, std::function<void(const std::string&)> fn) {
  if (missing(*this, v, v && v->input, "text input")) return false;
  v->input->on_end_edit.connect([this, fn = std::move(fn), at = handler_name("end_edit", *v)](
                                    const std::string& t) { guarded(*this, at, [&] { fn(t); }); },
                                life_);
  return true;
}

bool Component::on_pointer(View* v, ViewEvent::Kind kind, std::function<void(const ViewEvent&)> fn) {
  // A kind without a signal gives null here and ends in the same refusal as a missing view.
  PointerSignal* s = v ? v->pointer.of(kind) : nullptr;
  if (missing(*this, v, s != nullptr, "such pointer event")) return false;
  s->connect([this, fn = std::move(fn), at = handler_name(pointer_event_name(kind), *v)](
                 const ViewEvent& e) { guarded(*this, at, [&] { fn(e); }); },
             life_);
  return true;
}

const ViewEvent* Component::event() const { return scene_ ? engine().current_event() : nullptr; }
View* Component::event_view() const {
  const ViewEvent* e = event();
  return e ? e->view : nullptr;
}

// Before Awake, or while the view is inactive, just the flag changes and no hook runs. live_ is
// updated before the hook is called, so a hook may call back in: if OnEnable calls
// set_enabled(false), live_ is already true and OnDisable runs at once, inside OnEnable.
void Component::set_enabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  const bool on_active = view_ && view_->active_in_hierarchy();
  if (!awake_ || !on_active) return;
  if (e && !live_) {
    live_ = true;
    guarded(*this, "OnEnable", [this] { OnEnable(); });
  } else if (!e && live_) {
    live_ = false;
    guarded(*this, "OnDisable", [this] { OnDisable(); });
  }
}

}  // namespace quillo
