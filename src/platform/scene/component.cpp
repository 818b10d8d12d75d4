#include "platform/scene/component.h"

#include "platform/log/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene.h"

namespace quillo {

Engine& Component::engine() const { return scene_->engine(); }
const Services& Component::services() const { return scene_->engine().services(); }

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

void Component::open_scene(const std::string& name) const { engine().open(name); }
void Component::open_scene(int build_index) const { engine().open(build_index); }
int Component::screen_width() const { return static_cast<int>(engine().screen_size().x); }
int Component::screen_height() const { return static_cast<int>(engine().screen_size().y); }
bool Component::back_key_down() const { return engine().back_key_down(); }
View* Component::find_view(std::string_view name) const { return scene_->find_by_name(name); }

namespace {
bool missing(const Component& c, View* v, bool has, const char* what) {
  if (v && has) return false;
  c.log("<quillo>" + c.type_name() + ": cannot listen to " + (v ? v->path() : std::string("a missing view")) +
        (v ? std::string(": it has no ") + what : std::string()));
  return true;
}
}  // namespace

bool Component::on_tap(View* v, std::function<void()> fn) {
  if (missing(*this, v, v && v->button, "button")) return false;
  v->button->on_tap.connect(std::move(fn), life_);
  return true;
}

bool Component::on_change(View* v, std::function<void(int)> fn) {
  if (missing(*this, v, v && v->dropdown, "dropdown")) return false;
  v->dropdown->on_change.connect(std::move(fn), life_);
  return true;
}

bool Component::on_edit(View* v, std::function<void(const std::string&)> fn) {
  if (missing(*this, v, v && v->input, "text input")) return false;
  v->input->on_change.connect(std::move(fn), life_);
  return true;
}

bool Component::on_end_edit(View* v, std::function<void(const std::string&)> fn) {
  if (missing(*this, v, v && v->input, "text input")) return false;
  v->input->on_end_edit.connect(std::move(fn), life_);
  return true;
}

bool Component::on_pointer(View* v, ViewEvent::Kind kind, std::function<void(const ViewEvent&)> fn) {
  PointerSignal* s = v ? v->pointer.of(kind) : nullptr;
  if (missing(*this, v, s != nullptr, "such pointer event")) return false;
  s->connect(std::move(fn), life_);
  return true;
}

const ViewEvent* Component::event() const { return scene_ ? engine().current_event() : nullptr; }
View* Component::event_view() const {
  const ViewEvent* e = event();
  return e ? e->view : nullptr;
}

void Component::set_enabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  const bool on_active = view_ && view_->active_in_hierarchy();
  if (!awake_ || !on_active) return;
  if (e && !live_) {
    live_ = true;
    OnEnable();
  } else if (!e && live_) {
    live_ = false;
    OnDisable();
  }
}

}  // namespace quillo
