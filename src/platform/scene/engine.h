#pragma once
// The frame loop: input, Start, Update, physics, timed steps, scene change, render.
// Time is injected through frame(dt); nothing here reads a wall clock.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene/geometry.h"
#include "platform/scene/motion.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/services.h"

namespace quillo {

class FacetKind;

// Pixels a pressed pointer moves before the press becomes a drag.
inline constexpr float kDragThreshold = 24.f;

struct SceneEntry {
  std::string name;
  int build_index = 0;
  std::string document;  // the scene document: a name inside the packaged assets, or a full path
};

// Draws the active scene (the window or the offscreen shell).
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void render(Scene& scene) = 0;
};

struct InputEvent {
  enum class Kind { down, move, up, text, backspace, enter, back, wheel } kind;
  Vec2 at;  // screen pixels, origin bottom left; for wheel, at.y is the notches (up > 0)
  std::string text;
};

// What the app decides about screens: the canvas every document is laid out on, and which
// screen widths get a document's "tablet" overrides.
struct EngineConfig {
  Vec2 reference_canvas{0, 0};  // layout units; 0 × 0: the screen itself, unscaled
  std::vector<int> tablet_widths;
};

class Engine {
 public:
  Engine(Services services, const Registry& registry, std::vector<SceneEntry> table, Vec2 screen_size,
         EngineConfig config = {});
  ~Engine();

  void frame(float dt);

  // Scene changes take effect at the end of the current frame.
  void open(const std::string& name);
  void open(int build_index);
  // Loads a scene at once (start-up, tests). False, with last_error(), when it cannot load.
  bool open_now(const std::string& name);
  // Makes a scene built in code the active one (benchmarks, tests).
  Scene& adopt(std::unique_ptr<Scene> scene);
  Scene* scene() const { return scene_.get(); }
  const std::string& last_error() const { return last_error_; }
  const std::vector<SceneEntry>& table() const { return table_; }
  const SceneEntry* entry(const std::string& name) const;
  const SceneEntry* entry(int build_index) const;
  const Registry& registry() const { return registry_; }

  const Services& services() const { return services_; }
  double time() const { return time_; }
  long long frame_count() const { return frame_; }
  float frame_dt() const { return dt_; }
  Vec2 screen_size() const { return screen_; }
  const EngineConfig& config() const { return config_; }
  bool is_tablet_width(int width) const;
  bool is_tablet() const { return is_tablet_width(static_cast<int>(screen_.x)); }
  void set_screen_size(Vec2 s) { screen_ = s; }
  void set_renderer(Renderer* r) { renderer_ = r; }

  // Input, queued and dispatched at the start of the next frame.
  void push(InputEvent e) { input_.push_back(std::move(e)); }
  void pointer_down(Vec2 at) { push({InputEvent::Kind::down, at, {}}); }
  void pointer_move(Vec2 at) { push({InputEvent::Kind::move, at, {}}); }
  void pointer_up(Vec2 at) { push({InputEvent::Kind::up, at, {}}); }
  void type_text(std::string t) { push({InputEvent::Kind::text, {}, std::move(t)}); }
  void press_back() { push({InputEvent::Kind::back, {}, {}}); }
  bool back_key_down() const { return back_down_; }
  // Picks an entry of a dropdown as a student would (runs the change handlers); the list closes.
  void pick(View& dropdown, int index);
  View* open_dropdown() const { return overlay(); }
  // What opens over everything and takes the presses while open (a dropdown's list); its
  // kind's overlay hooks answer the pointer. One at a time: opening one forgets the last.
  void open_overlay(View* v, const FacetKind* kind);
  void close_overlay();
  View* overlay() const { return overlay_.get(); }

  // A toast kept by the engine, not by a scene: drawn over whatever scene shows, so one shown
  // just before another scene opens is read there. Its time runs on the engine's frames.
  void show_toast(std::string text, float seconds);
  const std::optional<ToastFacet>& toast() const { return toast_; }

  // The topmost view under a point that catches the pointer, or nullptr.
  View* hit_test(Vec2 at) const;
  View* focused_input() const { return focused_.get(); }
  // The view being dragged through pointer events, or nullptr.
  View* drag_target() const { return drag_target_.get(); }
  // The event whose handlers are running, or nullptr.
  const ViewEvent* current_event() const { return event_; }
  // Runs `fn` (a facet emitting its handlers) with `e` as the current event.
  void during(const ViewEvent& e, const std::function<void()>& fn);
  // The pointer's last place, and where it last went down (screen pixels).
  Vec2 pointer_at() const { return last_at_; }
  Vec2 press_at() const { return press_at_; }
  void focus(View* input);
  // Positions of arranged children and scroll contents; run before input and render.
  void layout();

 private:
  void dispatch_input();
  void pointer_pressed(Vec2 at);
  void pointer_moved(Vec2 at);
  void pointer_released(Vec2 at);
  // Runs the handlers of `kind` on `v`, with the event readable by the components.
  void deliver(View& v, ViewEvent e);
  void apply_scene_change();
  std::unique_ptr<Scene> load(const SceneEntry& e, std::string* error);
  void show_error_scene(const std::string& message);

  Services services_;
  const Registry& registry_;
  EngineConfig config_;
  std::vector<SceneEntry> table_;
  Vec2 screen_;
  std::unique_ptr<Scene> scene_;
  Renderer* renderer_ = nullptr;
  std::string pending_;
  int pending_index_ = -1;
  bool has_pending_ = false;
  std::string last_error_;
  double time_ = 0;
  long long frame_ = 0;
  float dt_ = 0;

  std::deque<InputEvent> input_;
  bool back_down_ = false;
  // Views the pointer is busy with; each reads null once its view is freed.
  ViewRef pressed_;      // the view under the press: taps, and where down and up are routed from
  ViewRef drag_scroll_;  // the scroll view a drag moves
  ViewRef drag_target_;  // the view with drag handlers a drag moves
  Vec2 press_at_, last_at_;
  bool dragging_ = false;
  ViewRef focused_;
  ViewRef overlay_;
  const FacetKind* overlay_kind_ = nullptr;
  bool overlay_press_ = false;  // the pointer went down on the overlay
  const ViewEvent* event_ = nullptr;
  std::optional<ToastFacet> toast_;
};

}  // namespace quillo
