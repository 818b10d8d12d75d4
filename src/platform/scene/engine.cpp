#include "platform/scene/engine.h"

#include <algorithm>
#include <cmath>

#include "platform/http/http_client.h"
#include "platform/layout/loader.h"
#include "platform/log/log.h"
#include "platform/render/dropdown_geometry.h"
#include "platform/text/utf8.h"
#include "platform/world/world.h"

namespace quillo {

namespace {
constexpr float kDragThreshold = 24.f;  // pixels before a press becomes a drag
constexpr float kPageSwipe = 0.15f;     // share of a page a swipe must move to turn it

bool takes_input(const View& v) {
  return (v.button && v.button->interactable) || v.dropdown || v.input || v.scroll || v.blocks_input || v.pointer.any();
}

View* scroll_ancestor(View* v) {
  for (; v; v = v->parent())
    if (v->scroll) return v;
  return nullptr;
}

// The world hook: presses no view took go to the 3D layer; moves and releases always do, so it
// knows where the pointer is and ends its own drags.
void world_pointer(Scene* scene, Vec2 screen, InputEvent::Kind kind, Vec2 at, bool view_took) {
  World* w = scene ? scene->world_if_any() : nullptr;
  if (!w) return;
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
  for (; v; v = v->parent())
    if (!v->pointer.of(kind)->empty()) return v;
  return nullptr;
}

// A drag goes to the nearest draggable view, unless a scroll view comes first.
View* drag_owner(View* v) {
  for (; v; v = v->parent()) {
    if (v->pointer.draggable()) return v;
    if (v->scroll) return nullptr;
  }
  return nullptr;
}

struct EventScope {
  const ViewEvent*& slot;
  const ViewEvent* outer;
  EventScope(const ViewEvent*& s, const ViewEvent* e) : slot(s), outer(s) { slot = e; }
  ~EventScope() { slot = outer; }
};

// The scroll offset along its axis, in layout units from the start (top or left).
struct ScrollAxis {
  float viewport = 0, range = 0;
  bool vertical = true;
};
ScrollAxis scroll_axis(const View& sv) {
  ScrollAxis a;
  if (sv.child_count() == 0) return a;
  const Vec2 vp = sv.box_size(), cs = sv.child(0)->box_size();
  a.vertical = sv.scroll->vertical || !sv.scroll->horizontal;
  a.viewport = a.vertical ? vp.y : vp.x;
  a.range = std::max(0.f, a.vertical ? cs.y - vp.y : cs.x - vp.x);
  return a;
}
float offset_of(const ScrollAxis& a, Vec2 n) { return (a.vertical ? 1 - n.y : n.x) * a.range; }
}  // namespace

Engine::Engine(Services services, const Registry& registry, std::vector<SceneEntry> table, Vec2 screen_size,
               EngineConfig config)
    : services_(services), registry_(registry), config_(std::move(config)), table_(std::move(table)), screen_(screen_size) {}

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
  pressed_ = drag_scroll_ = drag_target_ = focused_ = open_dropdown_ = ViewRef();
  dragging_ = list_press_ = false;
  scene_ = std::move(next);
  scene_->steps().set_clock(time_, frame_);
  scene_->awake_all();
  return *scene_;
}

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
  has_pending_ = false;
  const SceneEntry* e = pending_index_ >= 0 ? entry(pending_index_) : entry(pending_);
  if (!e) {
    last_error_ = pending_index_ >= 0 ? "no scene with build index " + std::to_string(pending_index_)
                                      : "no scene named \"" + pending_ + "\"";
    services_.log->line("scene: " + last_error_);
    return;
  }
  if (!open_now(e->name) && !scene_) show_error_scene(last_error_);
}

void Engine::focus(View* input) {
  if (focused_ == input) return;
  View* old = focused_.get();
  focused_ = input;
  if (old && old->input) {
    old->input->focused = false;
    const std::string t = old->input->text;
    ViewEvent e{ViewEvent::Kind::end_edit, old, last_at_, {}, press_at_, nullptr, nullptr};
    EventScope scope(event_, &e);
    old->input->on_end_edit.emit(t);
  }
  if (View* f = focused_.get(); f && f->input) f->input->focused = true;
}

void Engine::pick(View& dd, int index) {
  if (!dd.dropdown) return;
  auto& d = *dd.dropdown;
  d.open = false;
  if (open_dropdown_ == &dd) {
    open_dropdown_ = ViewRef();
    list_press_ = false;
  }
  if (index < 0 || index >= static_cast<int>(d.options.size())) return;
  if (index == d.value) return;  // only a change counts as a pick
  d.value = index;
  ViewEvent e{ViewEvent::Kind::change, &dd, last_at_, {}, press_at_, nullptr, nullptr};
  EventScope scope(event_, &e);
  d.on_change.emit(index);
}

void Engine::deliver(View& v, ViewEvent e) {
  e.view = &v;
  EventScope scope(event_, &e);
  v.pointer.of(e.kind)->emit(e);
}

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
      if (!v->active() || v->leaving() || !v->catches_pointer) continue;
      if (visible && takes_input(*v) && v->contains_screen_point(at)) hit = v;
      const bool child_visible = visible && (!(v->clip || v->scroll) || v->contains_screen_point(at));
      for (size_t k = v->child_count(); k-- > 0;) stack.push_back({v->child(k), child_visible});
    }
  }
  return hit;
}

void Engine::layout() {
  if (!scene_) return;
  for (const auto& root : scene_->roots()) {
    for_each_view(*root, [&](View& v) {
      if (v.arrange) {
        const auto& a = *v.arrange;
        const Vec2 box = v.box_size();
        float x = a.padding, y = a.padding;  // from the top left
        int col = 0;
        float row_h = 0;
        const int columns = std::max(1, a.columns);
        int active = 0, placed = 0;
        for (size_t k = 0; k < v.child_count(); ++k) active += v.child(k)->active() ? 1 : 0;
        for (size_t k = 0; k < v.child_count(); ++k) {
          View* c = v.child(k);
          if (!c->active()) continue;
          c->stretch.reset();
          c->stretch_x.reset();
          c->anchor = {0, 1};
          const Vec2 cs = a.kind == ArrangeFacet::Kind::grid ? a.cell : c->size;
          // A row of a centred grid that is not full sits in the middle.
          float shift = 0;
          if (a.kind == ArrangeFacet::Kind::grid && a.center) {
            const int in_row = std::min(columns, active - placed / columns * columns);
            shift = static_cast<float>(columns - in_row) * (cs.x + a.spacing) / 2;
          }
          ++placed;
          // Place the child's box top-left corner at (x, -y).
          c->position = {x + shift + c->pivot.x * cs.x * c->scale.x, -y - (1 - c->pivot.y) * cs.y * c->scale.y};
          if (a.kind == ArrangeFacet::Kind::column) {
            y += cs.y * c->scale.y + a.spacing;
          } else if (a.kind == ArrangeFacet::Kind::row) {
            x += cs.x * c->scale.x + a.spacing;
          } else {
            row_h = std::max(row_h, cs.y * c->scale.y);
            if (++col >= columns) {
              col = 0;
              x = a.padding;
              y += row_h + a.spacing;
              row_h = 0;
            } else {
              x += cs.x * c->scale.x + a.spacing;
            }
          }
        }
        (void)box;
      }
      if (v.scroll && v.child_count() > 0) {
        View* content = v.child(0);
        const Vec2 vp = v.box_size();
        const Vec2 cs = content->box_size();
        auto& n = v.scroll->normalized;
        n.x = std::clamp(n.x, 0.f, 1.f);
        n.y = std::clamp(n.y, 0.f, 1.f);
        content->stretch.reset();
        content->stretch_x.reset();
        content->anchor = {0, 1};
        content->pivot = {0, 1};
        // A list narrower than its view (a wide landscape screen) stays in the middle.
        const float ox = v.scroll->horizontal ? -n.x * std::max(0.f, cs.x - vp.x) : std::max(0.f, (vp.x - cs.x) / 2);
        const float oy = v.scroll->vertical ? (1 - n.y) * std::max(0.f, cs.y - vp.y) : 0.f;
        content->position = {ox, oy};
      }
    });
  }
}

void Engine::dispatch_input() {
  while (!input_.empty()) {
    InputEvent e = std::move(input_.front());
    input_.pop_front();
    switch (e.kind) {
      case InputEvent::Kind::back:
        back_down_ = true;
        break;
      case InputEvent::Kind::text:
        if (View* f = focused_.get(); f && f->input) {
          auto& in = *f->input;
          std::string add = text::sanitize(e.text);
          std::string next = in.text + add;
          if (in.char_limit > 0 && text::length(next) > in.char_limit) next = text::first(next, in.char_limit);
          if (next != in.text) {
            in.text = next;
            ViewEvent ev{ViewEvent::Kind::edit, f, last_at_, {}, press_at_, nullptr, nullptr};
            EventScope scope(event_, &ev);
            in.on_change.emit(in.text);
          }
        }
        break;
      case InputEvent::Kind::backspace:
        if (View* f = focused_.get(); f && f->input && !f->input->text.empty()) {
          f->input->text = text::pop_back(f->input->text);
          ViewEvent ev{ViewEvent::Kind::edit, f, last_at_, {}, press_at_, nullptr, nullptr};
          EventScope scope(event_, &ev);
          f->input->on_change.emit(f->input->text);
        }
        break;
      case InputEvent::Kind::enter: {
        // Enter ends the editing and then sends the form, as the form's main control would.
        View* sent = focused_.get();
        Signal<const std::string&> handlers;
        std::string text;
        if (sent && sent->input) handlers = sent->input->on_submit, text = sent->input->text;
        focus(nullptr);
        handlers.emit(text);
        break;
      }
      case InputEvent::Kind::wheel:
        // Mouse wheel: scrolls an open list, else the scroll view under the pointer.
        if (View* od = open_dropdown_.get(); od && od->dropdown) {
          auto& d = *od->dropdown;
          const int n = static_cast<int>(d.options.size());
          d.scroll_first = std::clamp(d.scroll_first + (e.at.y > 0 ? -1 : 1), 0, std::max(0, n - kDropdownVisibleItems));
        } else if (View* sv = scroll_ancestor(hit_test(last_at_)); sv && sv->child_count() > 0) {
          auto& sc = *sv->scroll;
          const float k = scene_ ? scene_->canvas_scale() : 1.f;
          const Vec2 vp = sv->box_size() * k, cs = sv->child(0)->box_size() * k;
          if (sc.vertical && cs.y > vp.y) sc.normalized.y = std::clamp(sc.normalized.y + e.at.y * 120.f / (cs.y - vp.y), 0.f, 1.f);
          else if (sc.horizontal && cs.x > vp.x) sc.normalized.x = std::clamp(sc.normalized.x - e.at.y * 120.f / (cs.x - vp.x), 0.f, 1.f);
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
  list_press_ = false;
  dragging_ = false;
  if (View* dd = open_dropdown_.get()) {
    // A press on the open list picks on release, or scrolls it when dragged.
    pressed_ = drag_scroll_ = drag_target_ = ViewRef();
    if (dd->dropdown && dropdown_option_at(*dd, at, screen_) >= 0) {
      list_press_ = true;
      list_first_at_press_ = dd->dropdown->scroll_first;
      return;
    }
    open_dropdown_ = ViewRef();
    if (dd->dropdown) dd->dropdown->open = false;
    return;  // a press outside closes the list
  }
  View* hit = hit_test(at);
  world_pointer(scene_.get(), screen_, InputEvent::Kind::down, at, hit != nullptr);
  pressed_ = hit;
  drag_target_ = drag_owner(hit);
  drag_scroll_ = drag_target_ ? nullptr : scroll_ancestor(hit);
  if (View* sv = drag_scroll_.get()) {
    sv->scroll->settle_to.reset();
    sv->scroll->normalized_at_press = sv->scroll->normalized;
  }
  if (hit && hit->button) hit->button->pressed = true;
  if (focused_ && hit != focused_.get()) focus(nullptr);
  if (View* t = route(hit, ViewEvent::Kind::down)) deliver(*t, {ViewEvent::Kind::down, nullptr, at, {}, at, hit, nullptr});
}

void Engine::pointer_moved(Vec2 at) {
  world_pointer(scene_.get(), screen_, InputEvent::Kind::move, at, false);
  if (list_press_) {
    View* od = open_dropdown_.get();
    if (!od || !od->dropdown) return;
    auto& d = *od->dropdown;
    const DropdownList l = dropdown_list(*od, screen_);
    if (std::fabs(at.y - press_at_.y) > kDragThreshold) dragging_ = true;
    if (dragging_ && l.item_h > 0) {
      const int n = static_cast<int>(d.options.size());
      const int shift = static_cast<int>((at.y - press_at_.y) / l.item_h);
      d.scroll_first = std::clamp(list_first_at_press_ + shift, 0, std::max(0, n - kDropdownVisibleItems));
    }
    return;
  }
  if (!pressed_ && !drag_scroll_ && !drag_target_) {
    last_at_ = at;  // hover, for the wheel
    return;
  }
  const Vec2 d = at - last_at_;
  if (!dragging_ && std::hypot(at.x - press_at_.x, at.y - press_at_.y) > kDragThreshold &&
      (drag_scroll_ || drag_target_)) {
    dragging_ = true;
    if (View* p = pressed_.get(); p && p->button) p->button->pressed = false;
    if (View* sv = drag_scroll_.get()) sv->scroll->dragging = true;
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
    } else if (View* sv = drag_scroll_.get(); sv && sv->scroll && sv->child_count() > 0) {
      auto& s = *sv->scroll;
      const float k = scene_ ? scene_->canvas_scale() : 1.f;
      const Vec2 vp = sv->box_size() * k;
      const Vec2 cs = sv->child(0)->box_size() * k;
      if (s.horizontal && cs.x > vp.x) s.normalized.x -= d.x / (cs.x - vp.x);
      if (s.vertical && cs.y > vp.y) s.normalized.y -= d.y / (cs.y - vp.y);
      s.normalized.x = std::clamp(s.normalized.x, 0.f, 1.f);
      s.normalized.y = std::clamp(s.normalized.y, 0.f, 1.f);
    }
  }
  last_at_ = at;
}

void Engine::pointer_released(Vec2 at) {
  world_pointer(scene_.get(), screen_, InputEvent::Kind::up, at, false);
  if (list_press_) {
    list_press_ = false;
    const bool scrolled = dragging_;
    dragging_ = false;
    View* dd = open_dropdown_.get();
    if (scrolled || !dd || !dd->dropdown) return;
    const int opt = dropdown_option_at(*dd, at, screen_);
    if (opt < 0) return;
    pick(*dd, opt);
    return;
  }
  // Plain pointers are safe until the frame ends: views are freed only at its fixed point.
  View* target = pressed_.get();
  View* dragged = drag_target_.get();
  View* sv = drag_scroll_.get();
  const bool was_drag = dragging_;
  pressed_ = drag_scroll_ = drag_target_ = ViewRef();
  dragging_ = false;
  if (sv && sv->scroll) {
    sv->scroll->dragging = false;
    if (was_drag && sv->scroll->paged && sv->child_count() > 0) {
      // Settle on the page the swipe points at.
      const ScrollAxis a = scroll_axis(*sv);
      if (a.viewport > 0 && a.range > 0) {
        const float from = offset_of(a, sv->scroll->normalized_at_press) / a.viewport;
        const float moved = offset_of(a, sv->scroll->normalized) / a.viewport - from;
        float page = std::round(from);
        if (moved > kPageSwipe) page = std::floor(from) + 1;
        else if (moved < -kPageSwipe) page = std::ceil(from) - 1;
        const float pages = std::ceil(a.range / a.viewport - 1e-4f);
        page = std::clamp(page, 0.f, pages);
        const float n = std::min(page * a.viewport, a.range) / a.range;
        Vec2 to = sv->scroll->normalized;
        if (a.vertical) to.y = 1 - n;
        else to.x = n;
        sv->scroll->settle_to = to;
      }
    }
  }
  if (target && target->button) target->button->pressed = false;
  View* hit = hit_test(at);
  if (View* t = route(target, ViewEvent::Kind::up))
    deliver(*t, {ViewEvent::Kind::up, nullptr, at, at - last_at_, press_at_, hit, dragged});
  if (was_drag && dragged) {
    if (View* t = route(hit, ViewEvent::Kind::drop))
      deliver(*t, {ViewEvent::Kind::drop, nullptr, at, {}, press_at_, hit, dragged});
    if (!dragged->pointer.end_drag.empty())
      deliver(*dragged, {ViewEvent::Kind::end_drag, nullptr, at, {}, press_at_, hit, dragged});
  }
  if (!target || was_drag) return;
  // Handlers above may have removed the press target (destroyed at the end of the frame).
  if (target->leaving() || !target->active_in_hierarchy() || !is_within(hit_test(at), target)) return;
  if (target->button && target->button->interactable) {
    ViewEvent e{ViewEvent::Kind::tap, target, at, {}, press_at_, hit, nullptr};
    EventScope scope(event_, &e);
    target->button->on_tap.emit();
  } else if (target->input) {
    focus(target);
  } else if (target->dropdown) {
    auto& d = *target->dropdown;
    const int n = static_cast<int>(d.options.size());
    // Open with the current entry in sight.
    d.scroll_first = std::clamp(d.value - 2, 0, std::max(0, n - kDropdownVisibleItems));
    d.open = true;
    open_dropdown_ = target;
  }
}

void Engine::settle_scroll(ScrollFacet& s, float dt) {
  // Eases towards the page a swipe chose.
  const Vec2 to = *s.settle_to;
  s.normalized = s.normalized + (to - s.normalized) * (1.f - std::exp(-dt * 18.f));
  if (std::fabs(to.x - s.normalized.x) < 1e-3f && std::fabs(to.y - s.normalized.y) < 1e-3f) {
    s.normalized = to;
    s.settle_to.reset();
  }
}

void Engine::frame(float dt) {
  ++frame_;
  dt_ = dt;
  time_ += dt;
  services_.http->poll();
  if (scene_) {
    scene_->steps().set_clock(time_, frame_);
    for (const auto& root : scene_->roots())
      for_each_view(*root, [&](View& v) {
        if (v.animator) v.animator->time += dt, v.animator->trigger_time += dt;
        if (v.scroll && v.scroll->settle_to) settle_scroll(*v.scroll, dt);
      });
  }
  // 1. input
  layout();
  // A list closed by a pick in code (or hidden) no longer takes the next press.
  if (View* od = open_dropdown_.get(); od && (!od->active_in_hierarchy() || !od->dropdown || !od->dropdown->open))
    open_dropdown_ = ViewRef();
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
  back_down_ = false;
  // 7. render
  if (renderer_ && scene_) {
    layout();
    renderer_->render(*scene_);
  }
}

}  // namespace quillo
