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

bool takes_input(const View& v) {
  return (v.button && v.button->interactable) || v.dropdown || v.input || v.scroll || v.blocks_input;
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
}  // namespace

bool is_tablet_width(int w) { return w == 1024 || w == 2048 || w == 1536 || w == 768 || w == 2224 || w == 1668; }

Engine::Engine(Services services, const Registry& registry, std::vector<SceneEntry> table, Vec2 screen_size)
    : services_(services), registry_(registry), table_(std::move(table)), screen_(screen_size) {}

Engine::~Engine() {
  if (scene_) scene_->destroy_all();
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
    if (services_.log) services_.log->line("scene: " + last_error_);
    return false;
  }
  std::string error;
  auto next = load(*e, &error);
  if (!next) {
    last_error_ = error;
    if (services_.log) services_.log->line("scene: " + error);
    return false;
  }
  adopt(std::move(next));
  return true;
}

Scene& Engine::adopt(std::unique_ptr<Scene> next) {
  if (scene_) scene_->destroy_all();
  pressed_ = drag_scroll_ = focused_ = open_dropdown_ = nullptr;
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
    if (services_.log) services_.log->line("scene: " + last_error_);
    return;
  }
  if (!open_now(e->name) && !scene_) show_error_scene(last_error_);
}

void Engine::focus(View* input) {
  if (focused_ == input) return;
  View* old = focused_;
  focused_ = input;
  if (old && old->input) {
    old->input->focused = false;
    const std::string t = old->input->text;
    auto handlers = old->input->on_end_edit;
    for (auto& h : handlers) h(t);
  }
  if (focused_ && focused_->input) focused_->input->focused = true;
}

void Engine::pick(View& dd, int index) {
  if (!dd.dropdown) return;
  auto& d = *dd.dropdown;
  d.open = false;
  if (index < 0 || index >= static_cast<int>(d.options.size())) return;
  if (index == d.value) return;  // only a change counts as a pick
  d.value = index;
  auto handlers = d.on_change;
  for (auto& h : handlers) h(index);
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
      if (!v->active()) continue;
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
        for (size_t k = 0; k < v.child_count(); ++k) {
          View* c = v.child(k);
          if (!c->active()) continue;
          c->stretch.reset();
          c->stretch_x.reset();
          c->anchor = {0, 1};
          const Vec2 cs = a.kind == ArrangeFacet::Kind::grid ? a.cell : c->size;
          // Place the child's box top-left corner at (x, -y).
          c->position = {x + c->pivot.x * cs.x * c->scale.x, -y - (1 - c->pivot.y) * cs.y * c->scale.y};
          if (a.kind == ArrangeFacet::Kind::column) {
            y += cs.y * c->scale.y + a.spacing;
          } else if (a.kind == ArrangeFacet::Kind::row) {
            x += cs.x * c->scale.x + a.spacing;
          } else {
            row_h = std::max(row_h, cs.y * c->scale.y);
            if (++col >= std::max(1, a.columns)) {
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
        const float ox = v.scroll->horizontal ? -n.x * std::max(0.f, cs.x - vp.x) : 0.f;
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
        if (focused_ && focused_->input) {
          auto& in = *focused_->input;
          std::string add = text::sanitize(e.text);
          std::string next = in.text + add;
          if (in.char_limit > 0 && text::length(next) > in.char_limit) next = text::first(next, in.char_limit);
          if (next != in.text) {
            in.text = next;
            auto handlers = in.on_change;
            for (auto& h : handlers) h(in.text);
          }
        }
        break;
      case InputEvent::Kind::backspace:
        if (focused_ && focused_->input && !focused_->input->text.empty()) {
          focused_->input->text = text::pop_back(focused_->input->text);
          auto handlers = focused_->input->on_change;
          for (auto& h : handlers) h(focused_->input->text);
        }
        break;
      case InputEvent::Kind::enter:
        focus(nullptr);
        break;
      case InputEvent::Kind::wheel:
        // Mouse wheel: scrolls an open list, else the scroll view under the pointer.
        if (open_dropdown_ && open_dropdown_->dropdown) {
          auto& d = *open_dropdown_->dropdown;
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
      case InputEvent::Kind::down: {
        last_at_ = press_at_ = e.at;
        list_press_ = false;
        dragging_ = false;
        if (open_dropdown_) {
          // A press on the open list picks on release, or scrolls it when dragged.
          View* dd = open_dropdown_;
          if (dd->dropdown && dropdown_option_at(*dd, e.at, screen_) >= 0) {
            list_press_ = true;
            list_first_at_press_ = dd->dropdown->scroll_first;
            pressed_ = drag_scroll_ = nullptr;
            break;
          }
          open_dropdown_ = nullptr;
          if (dd->dropdown) dd->dropdown->open = false;
          pressed_ = drag_scroll_ = nullptr;
          break;  // a press outside closes the list
        }
        pressed_ = hit_test(e.at);
        world_pointer(scene_.get(), screen_, e.kind, e.at, pressed_ != nullptr);
        drag_scroll_ = scroll_ancestor(pressed_);
        if (pressed_ && pressed_->button) pressed_->button->pressed = true;
        if (focused_ && pressed_ != focused_) focus(nullptr);
        break;
      }
      case InputEvent::Kind::move:
        world_pointer(scene_.get(), screen_, e.kind, e.at, false);
        if (!pressed_ && !drag_scroll_ && !list_press_) last_at_ = e.at;  // hover, for the wheel
        if (list_press_ && open_dropdown_ && open_dropdown_->dropdown) {
          auto& d = *open_dropdown_->dropdown;
          const DropdownList l = dropdown_list(*open_dropdown_, screen_);
          if (std::fabs(e.at.y - press_at_.y) > kDragThreshold) dragging_ = true;
          if (dragging_ && l.item_h > 0) {
            const int n = static_cast<int>(d.options.size());
            const int shift = static_cast<int>((e.at.y - press_at_.y) / l.item_h);
            d.scroll_first = std::clamp(list_first_at_press_ + shift, 0, std::max(0, n - kDropdownVisibleItems));
          }
          break;
        }
        if (pressed_ || drag_scroll_) {
          const Vec2 d = e.at - last_at_;
          if (!dragging_ && std::hypot(e.at.x - press_at_.x, e.at.y - press_at_.y) > kDragThreshold && drag_scroll_) {
            dragging_ = true;
            if (pressed_ && pressed_->button) pressed_->button->pressed = false;
            drag_scroll_->scroll->dragging = true;
          }
          if (dragging_ && drag_scroll_ && drag_scroll_->child_count() > 0) {
            auto& s = *drag_scroll_->scroll;
            const float k = scene_ ? scene_->canvas_scale() : 1.f;
            const Vec2 vp = drag_scroll_->box_size() * k;
            const Vec2 cs = drag_scroll_->child(0)->box_size() * k;
            if (s.horizontal && cs.x > vp.x) s.normalized.x -= d.x / (cs.x - vp.x);
            if (s.vertical && cs.y > vp.y) s.normalized.y -= d.y / (cs.y - vp.y);
            s.normalized.x = std::clamp(s.normalized.x, 0.f, 1.f);
            s.normalized.y = std::clamp(s.normalized.y, 0.f, 1.f);
          }
          last_at_ = e.at;
        }
        break;
      case InputEvent::Kind::up: {
        world_pointer(scene_.get(), screen_, e.kind, e.at, false);
        if (list_press_) {
          list_press_ = false;
          const bool scrolled = dragging_;
          dragging_ = false;
          View* dd = open_dropdown_;
          if (scrolled || !dd || !dd->dropdown) break;
          const int opt = dropdown_option_at(*dd, e.at, screen_);
          if (opt < 0) break;
          open_dropdown_ = nullptr;
          pick(*dd, opt);
          break;
        }
        View* target = pressed_;
        const bool was_drag = dragging_;
        if (drag_scroll_ && drag_scroll_->scroll) drag_scroll_->scroll->dragging = false;
        pressed_ = drag_scroll_ = nullptr;
        dragging_ = false;
        if (target && target->button) target->button->pressed = false;
        if (!target || was_drag) break;
        if (!target->active_in_hierarchy() || !is_within(hit_test(e.at), target)) break;
        if (target->button && target->button->interactable) {
          auto handlers = target->button->on_tap;  // a handler may rebuild the list
          for (auto& h : handlers) h();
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
        break;
      }
    }
  }
}

void Engine::frame(float dt) {
  ++frame_;
  dt_ = dt;
  time_ += dt;
  if (services_.http) services_.http->poll();
  if (scene_) {
    scene_->steps().set_clock(time_, frame_);
    for (const auto& root : scene_->roots())
      for_each_view(*root, [&](View& v) {
        if (v.animator) v.animator->time += dt, v.animator->trigger_time += dt;
      });
  }
  // 1. input
  layout();
  // A list closed by a pick in code (or hidden) no longer takes the next press.
  if (open_dropdown_ && (!open_dropdown_->active_in_hierarchy() || !open_dropdown_->dropdown || !open_dropdown_->dropdown->open))
    open_dropdown_ = nullptr;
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
