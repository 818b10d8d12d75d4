#pragma once
// A node of a scene: transform, children and optional facets (text, image, button, ...).

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/geometry.h"
#include "platform/scene/motion.h"
#include "platform/scene/signal.h"

namespace quillo {

struct Picture;
class LivePicture;
class SoundClip;
class Scene;
class View;

// What a handler learns about the event it runs for (Component::event() during dispatch).
struct ViewEvent {
  enum class Kind { tap, change, edit, end_edit, down, up, begin_drag, drag, end_drag, drop } kind = Kind::tap;
  View* view = nullptr;     // the view whose handlers run
  Vec2 at;                  // the pointer, screen pixels (origin bottom left)
  Vec2 delta;               // drag: the move since the last drag event
  Vec2 press_at;            // where the pointer went down
  View* hit = nullptr;      // the topmost view under the pointer that catches it
  View* dragged = nullptr;  // drop: the view being dragged
};

using PointerSignal = Signal<const ViewEvent&>;

// Pointer events a view's components listen to. An event goes to the view under the pointer
// and then up through its parents, to the first one that has handlers for it.
struct PointerHandlers {
  PointerSignal down, up, begin_drag, drag, end_drag, drop;
  PointerSignal* of(ViewEvent::Kind k);
  bool any() const {
    return !down.empty() || !up.empty() || !begin_drag.empty() || !drag.empty() || !end_drag.empty() || !drop.empty();
  }
  bool draggable() const { return !begin_drag.empty() || !drag.empty() || !end_drag.empty(); }
};

enum class HAlign { left, center, right };
enum class VAlign { top, middle, bottom };

struct TextFacet {
  std::string text;
  float size = 48;  // layout units
  Color color = Color::hex(0x22223B);
  HAlign align = HAlign::center;
  VAlign valign = VAlign::middle;
  bool wrap = true;
  bool bold = false;
  bool fit = true;  // shrink to fit the view's box instead of clipping
};

enum class FillMethod { horizontal, vertical };

struct ImageFacet {
  std::string picture;                    // packaged picture by name ("ui/star"), or empty
  std::string emoji;                      // or one emoji glyph drawn as the picture
  std::shared_ptr<const Picture> pixels;  // or pixels made at run time (photos)
  std::shared_ptr<LivePicture> live;      // or pixels that change while shown (video, camera)
  Color color = Color::hex(0xFFFFFF);     // tint and alpha; the panel colour when there is no picture
  float radius = 0;                       // corner radius, layout units
  bool shadow = false;
  Color border = Color{0, 0, 0, 0};
  float border_width = 0;
  float fill = 1;  // fill amount 0..1 (progress bars)
  FillMethod fill_method = FillMethod::horizontal;
  bool preserve_aspect = true;
  bool circle = false;
};

struct ButtonFacet {
  Signal<> on_tap;
  bool interactable = true;
  bool pressed = false;  // the pointer is down on it
};

struct DropdownFacet {
  std::vector<std::string> options;
  int value = 0;
  // Runs only when the student picks an entry, never when code sets the value.
  Signal<int> on_change;
  bool open = false;
  float item_height = 120;  // layout units
  int scroll_first = 0;     // first option shown in the open list
  int scroll_first_at_press = 0;
  std::string current_text() const {
    return value >= 0 && value < static_cast<int>(options.size()) ? options[static_cast<size_t>(value)] : std::string();
  }
};

struct InputFacet {
  std::string text;
  std::string placeholder;
  size_t char_limit = 0;  // characters; 0 = no limit
  bool focused = false;
  bool password = false;
  float size = 56;
  Signal<const std::string&> on_change;
  Signal<const std::string&> on_end_edit;
  Signal<const std::string&> on_submit;  // Enter (the keyboard's Go key)
};

struct ScrollFacet {
  bool horizontal = false;
  bool vertical = true;
  Vec2 normalized{0, 1};  // 0..1; vertical 1 is the top, horizontal 0 the left
  bool dragging = false;
  // After a swipe the content settles on a whole page (a page is the viewport).
  bool paged = false;
  std::optional<Vec2> settle_to;  // normalized position it is moving to
  Vec2 normalized_at_press{0, 1};
};

struct AnimatorFacet {
  std::map<std::string, int> ints;
  std::map<std::string, std::string> effects;          // int parameter → effect while it is not 0
  std::map<std::string, std::string> trigger_effects;  // trigger → effect played once
  std::string playing_trigger;
  float trigger_time = 0;
  float time = 0;
  void set_integer(const std::string& p, int v) { ints[p] = v; }
  int get_integer(const std::string& p) const {
    auto it = ints.find(p);
    return it == ints.end() ? 0 : it->second;
  }
  void set_trigger(const std::string& t) {
    playing_trigger = t;
    trigger_time = 0;
  }
};

// Places the active children of a container one after another.
struct ArrangeFacet {
  enum class Kind { column, row, grid } kind = Kind::column;
  float spacing = 24;
  float padding = 0;
  int columns = 2;
  Vec2 cell{400, 400};
  bool center = false;  // grid: a row that is not full is centred
};

// A packaged sound the view plays (a speaker on a card): play_sound() in
// platform/facets/sound.h. Loaded in the frame after the view is built.
struct SoundFacet {
  std::string clip;  // a packaged sound by name ("audio/pencil")
  std::shared_ptr<SoundClip> loaded;
  bool pending = false;  // asked to play before it had loaded: plays once it has
};

// The data of a facet kind that has no member of its own on View: a kind written later, in its
// own file, keeps its data in the view without every file that includes this one being rebuilt.
class FacetData {
 public:
  virtual ~FacetData() = default;
  virtual std::unique_ptr<FacetData> copy() const = 0;
};

template <class T>
class FacetSlot final : public FacetData {
 public:
  T value;
  std::unique_ptr<FacetData> copy() const override { return std::make_unique<FacetSlot>(*this); }
};

// One address per type, the same in every file.
template <class T>
inline const char facet_slot_key = 0;

class View {
 public:
  explicit View(std::string name = {});
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  std::string name;
  Vec2 position;            // layout units: the pivot's offset from the anchor point in the parent
  Vec2 size{100, 100};      // layout units
  Vec2 pivot{0.5f, 0.5f};   // in the view's own box, 0..1
  Vec2 anchor{0.5f, 0.5f};  // in the parent's box, 0..1
  // When set, the box follows the parent's with these margins (left, bottom, right, top).
  std::optional<std::array<float, 4>> stretch;
  // When set, only the width follows the parent's, with these margins (left, right): bars that
  // span any screen.
  std::optional<std::array<float, 2>> stretch_x;
  Vec3 scale{1, 1, 1};
  float rotation = 0;  // degrees, counter-clockwise
  bool clip = false;   // children are drawn only inside this box
  bool canvas = false;
  bool blocks_input = false;  // a backdrop that swallows taps under it
  // False: the pointer passes through this view and its children to what lies under them
  // (an icon being dragged).
  bool catches_pointer = true;
  PointerHandlers pointer;

  std::optional<TextFacet> text;
  std::optional<ImageFacet> image;
  std::optional<ButtonFacet> button;
  std::optional<DropdownFacet> dropdown;
  std::optional<InputFacet> input;
  std::optional<ScrollFacet> scroll;
  std::optional<AnimatorFacet> animator;
  std::optional<ArrangeFacet> arrange;
  std::optional<SoundFacet> sound;
  // Drawn only, never laid out (platform/scene/motion.h).
  std::optional<MotionFacet> motion;
  std::optional<ParticlesFacet> particles;
  std::optional<ToastFacet> toast;

  // A later kind's data (see FacetData): null when the view has none.
  template <class T>
  T* facet() {
    for (auto& [key, data] : more_facets_)
      if (key == &facet_slot_key<T>) return &static_cast<FacetSlot<T>&>(*data).value;
    return nullptr;
  }
  template <class T>
  const T* facet() const {
    return const_cast<View*>(this)->facet<T>();
  }
  // The view's data of that kind, made empty when it had none.
  template <class T>
  T& add_facet() {
    if (T* t = facet<T>()) return *t;
    more_facets_.emplace_back(&facet_slot_key<T>, std::make_unique<FacetSlot<T>>());
    return static_cast<FacetSlot<T>&>(*more_facets_.back().second).value;
  }

  // Tree.
  View* parent() const { return parent_; }
  size_t child_count() const { return children_.size(); }
  View* child(size_t k) const { return k < children_.size() ? children_[k].get() : nullptr; }
  const std::vector<std::unique_ptr<View>>& children() const { return children_; }
  View* add_child(std::unique_ptr<View> v, size_t index = static_cast<size_t>(-1));
  std::unique_ptr<View> detach_child(View* v);
  // "a/b/c" below this view; nullptr when missing. `ambiguous` is set when a step matched twice.
  View* find(std::string_view path, bool* ambiguous = nullptr) const;
  std::string path() const;
  Scene* scene() const { return scene_; }
  size_t index_in_parent() const;

  // Active flags.
  bool active() const { return active_; }
  void set_active(bool a);
  bool active_in_hierarchy() const;

  // Geometry. Screen space is pixels with the origin at the bottom left, y up.
  Vec2 box_size() const;  // effective size (stretch applied)
  Affine local_to_screen() const;
  Vec2 screen_position() const;  // the pivot, in screen pixels
  void set_screen_position(Vec2 p);
  Rect screen_bounds() const;  // axis-aligned bounds of the box
  bool contains_screen_point(Vec2 p) const;

  // Deep copy (templates); handlers are copied as they are.
  std::unique_ptr<View> clone() const;

  // Destroyed at the end of this frame (Scene::destroy_view); no longer hit by the pointer.
  bool leaving() const { return leaving_; }
  // Expires when the view is freed.
  std::weak_ptr<const void> life() const { return life_; }

 private:
  friend class Scene;
  bool leaving_ = false;
  LifeToken life_ = std::make_shared<int>(0);
  void set_scene(Scene* s);
  Vec2 anchor_point_in_parent() const;

  View* parent_ = nullptr;
  Scene* scene_ = nullptr;
  bool active_ = true;
  std::vector<std::unique_ptr<View>> children_;
  std::vector<std::pair<const void*, std::unique_ptr<FacetData>>> more_facets_;
};

// A view pointer that reads null once the view is freed.
class ViewRef {
 public:
  ViewRef() = default;
  ViewRef(View* v) : view_(v), life_(v ? v->life() : std::weak_ptr<const void>()) {}  // NOLINT: implicit by design
  View* get() const { return life_.expired() ? nullptr : view_; }
  View* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const View* v) const { return get() == v; }

 private:
  View* view_ = nullptr;
  std::weak_ptr<const void> life_;
};

// Views a layout may leave out arrive as null references: these do nothing for them.
inline void set_active(View* v, bool on) {
  if (v) v->set_active(on);
}
inline void set_text(View* v, const std::string& t) {
  if (v && v->text) v->text->text = t;
}
// Shows a frame of a changing picture (video, camera) on a view through its live picture, made
// or remade at the frame's size: one texture upload a frame, nothing else grows.
void show_live_frame(View* v, const Picture& frame);

// Walks a subtree depth first, parents before children.
void for_each_view(View& root, const std::function<void(View&)>& fn);

}  // namespace quillo
