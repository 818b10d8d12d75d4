/*
 * Keeps the view tree and turns layout values into boxes and screen coordinates. A view owns its
 * children; the parent and scene pointers only point back and are set as views are added. Geometry
 * is worked out on each call and not stored: box_size() and anchor_point_in_parent() read the
 * parent's box, and local_to_screen() chains the transforms up to the root. Bounds, hit tests and
 * screen positions build on that matrix, so they follow a change to an ancestor without any update
 * call.
 */
#include "platform/scene/view.h"

#include "platform/picture/live_picture.h"
#include "platform/picture/picture.h"

#include <algorithm>

#include "platform/scene/scene.h"

namespace quillo {

View::View(std::string n) : name(std::move(n)) {}

// Null for tap, change, edit and end_edit, which have no pointer signal, so callers check the
// result.
PointerSignal* PointerHandlers::of(ViewEvent::Kind k) {
  switch (k) {
    case ViewEvent::Kind::down: return &down;
    case ViewEvent::Kind::up: return &up;
    case ViewEvent::Kind::begin_drag: return &begin_drag;
    case ViewEvent::Kind::drag: return &drag;
    case ViewEvent::Kind::end_drag: return &end_drag;
    case ViewEvent::Kind::drop: return &drop;
    default: return nullptr;
  }
}
View::~View() = default;

// `v` must not be null. An index past the end appends, which is what the default does. The whole
// subtree takes over this view's scene.
View* View::add_child(std::unique_ptr<View> v, size_t index) {
  View* raw = v.get();
  raw->parent_ = this;
  if (index >= children_.size()) children_.push_back(std::move(v));
  else children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(v));
  raw->set_scene(scene_);
  return raw;
}

// Looks at direct children only and returns null when `v` is not one of them. The caller owns the
// result.
std::unique_ptr<View> View::detach_child(View* v) {
  auto it = std::find_if(children_.begin(), children_.end(), [v](const auto& c) { return c.get() == v; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<View> out = std::move(*it);
  children_.erase(it);
  out->parent_ = nullptr;
  return out;
}

void View::set_scene(Scene* s) {
  scene_ = s;
  for (auto& c : children_) c->set_scene(s);
}

size_t View::index_in_parent() const {
  if (!parent_) return 0;
  for (size_t k = 0; k < parent_->children_.size(); ++k)
    if (parent_->children_[k].get() == this) return k;
  return 0;
}

// An empty path gives this view itself. Among siblings of the same name the first wins and the
// search never goes back to try another. `ambiguous` is only ever set to true, so the caller
// clears it first.
View* View::find(std::string_view path, bool* ambiguous) const {
  const View* at = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const View* next = nullptr;
    for (const auto& c : at->children_) {
      if (c->name == part) {
        if (next && ambiguous) *ambiguous = true;
        if (!next) next = c.get();
      }
    }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<View*>(at);
}

// Starts with the root's own name, while find() starts below the view it is called on.
std::string View::path() const {
  if (!parent_) return name;
  return parent_->path() + "/" + name;
}

void View::set_active(bool a) {
  if (a == active_) return;
  const bool was = active_in_hierarchy();
  active_ = a;
  const bool now = active_in_hierarchy();
  // Under an inactive parent the flag changes but the effective state does not, so the scene is
  // not told.
  if (scene_ && was != now) scene_->on_active_changed(*this, now);
}

bool View::active_in_hierarchy() const {
  for (const View* v = this; v; v = v->parent_)
    if (!v->active_) return false;
  return true;
}

Vec2 View::box_size() const {
  if (canvas || !parent_) {
    if (scene_ && canvas) return scene_->canvas_size();
    return size;
  }
  if (stretch) {
    const Vec2 ps = parent_->box_size();
    const auto& m = *stretch;
    // A parent of 1000x600 with margins 100, 50, 200, 50 gives 700x500. Margins wider than the
    // parent give 0, not a negative size.
    return {std::max(0.f, ps.x - m[0] - m[2]), std::max(0.f, ps.y - m[1] - m[3])};
  }
  if (stretch_x) {
    const Vec2 ps = parent_->box_size();
    return {std::max(0.f, ps.x - (*stretch_x)[0] - (*stretch_x)[1]), size.y};
  }
  return size;
}

// Needs a parent. The result is measured from the parent's pivot, which is the origin of its local
// space.
Vec2 View::anchor_point_in_parent() const {
  const Vec2 ps = parent_->box_size();
  const Vec2 pp = parent_->pivot;
  if (stretch) {
    const auto& m = *stretch;
    const Vec2 bs = box_size();
    // With the margins above and centred pivots, centre x is (100 - 200) / 2 = -50: the box runs
    // from -400 to 300 inside -500 to 500, which leaves 100 on the left and 200 on the right.
    const Vec2 centre{(0.5f - pp.x) * ps.x + (m[0] - m[2]) * 0.5f, (0.5f - pp.y) * ps.y + (m[1] - m[3]) * 0.5f};
    return {centre.x + (pivot.x - 0.5f) * bs.x, centre.y + (pivot.y - 0.5f) * bs.y};
  }
  if (stretch_x) {
    const auto& m = *stretch_x;
    const float centre_x = (0.5f - pp.x) * ps.x + (m[0] - m[1]) * 0.5f;
    return {centre_x + (pivot.x - 0.5f) * box_size().x, (anchor.y - pp.y) * ps.y};
  }
  // Anchor (0, 1) in a 1000x600 parent with a centred pivot gives (-500, 300), its top left
  // corner.
  return {(anchor.x - pp.x) * ps.x, (anchor.y - pp.y) * ps.y};
}

Affine View::local_to_screen() const {
  if (!parent_) {
    // A root canvas is centred on the screen and scaled by the scene; its own position, rotation
    // and scale are not read here.
    if (canvas && scene_) {
      const Vec2 scr = scene_->screen_size();
      const float s = scene_->canvas_scale();
      const Vec2 cs = box_size();
      // The canvas' own origin is its pivot.
      return Affine::translate({scr.x * 0.5f + (pivot.x - 0.5f) * cs.x * s, scr.y * 0.5f + (pivot.y - 0.5f) * cs.y * s}) *
             Affine::scale(s, s);
    }
    return Affine::translate(position) * Affine::rotate_deg(rotation) * Affine::scale(scale.x, scale.y);
  }
  // Scale acts first, then rotation, then the offset, so a view turns and grows about its pivot.
  return parent_->local_to_screen() * Affine::translate(anchor_point_in_parent() + position) *
         Affine::rotate_deg(rotation) * Affine::scale(scale.x, scale.y);
}

Vec2 View::screen_position() const { return local_to_screen().apply({0, 0}); }

void View::set_screen_position(Vec2 p) {
  if (!parent_) {
    position = p;
    return;
  }
  // Only the parent's matrix is inverted, because `position` is applied outside the view's own
  // rotation and scale.
  const Vec2 local = parent_->local_to_screen().inverse().apply(p);
  position = local - anchor_point_in_parent();
}

Rect View::screen_bounds() const {
  const Affine m = local_to_screen();
  const Vec2 bs = box_size();
  const Vec2 lo{-pivot.x * bs.x, -pivot.y * bs.y};
  const Vec2 hi{(1 - pivot.x) * bs.x, (1 - pivot.y) * bs.y};
  // All four corners are needed once the view is rotated: a 100x100 box turned by 45 degrees has
  // bounds about 141 wide.
  const Vec2 c[4] = {m.apply(lo), m.apply({hi.x, lo.y}), m.apply(hi), m.apply({lo.x, hi.y})};
  float l = c[0].x, r = c[0].x, b = c[0].y, t = c[0].y;
  for (const auto& q : c) {
    l = std::min(l, q.x), r = std::max(r, q.x), b = std::min(b, q.y), t = std::max(t, q.y);
  }
  return {l, b, r - l, t - b};
}

bool View::contains_screen_point(Vec2 p) const {
  // Testing in local space fits a rotated box exactly, where screen_bounds() would also take in
  // its empty corners. Points on the edge count as inside.
  const Vec2 local = local_to_screen().inverse().apply(p);
  const Vec2 bs = box_size();
  return local.x >= -pivot.x * bs.x && local.x <= (1 - pivot.x) * bs.x && local.y >= -pivot.y * bs.y &&
         local.y <= (1 - pivot.y) * bs.y;
}

// Members are copied by hand, so a new one on View must be added here. The copy has no parent or
// scene until it is added to a tree, and it gets its own life token. Run-time pixels are held by
// shared pointers, so both views show the same ones.
std::unique_ptr<View> View::clone() const {
  auto v = std::make_unique<View>(name);
  v->position = position, v->size = size, v->pivot = pivot, v->anchor = anchor, v->stretch = stretch;
  v->stretch_x = stretch_x;
  v->scale = scale, v->rotation = rotation, v->clip = clip, v->canvas = canvas, v->blocks_input = blocks_input;
  v->catches_pointer = catches_pointer, v->pointer = pointer;
  v->text = text, v->image = image, v->button = button, v->dropdown = dropdown, v->input = input;
  v->scroll = scroll, v->animator = animator, v->arrange = arrange, v->sound = sound;
  v->motion = motion, v->particles = particles, v->toast = toast;
  for (const auto& [key, data] : more_facets_) v->more_facets_.emplace_back(key, data->copy());
  v->active_ = active_;
  for (const auto& c : children_) v->add_child(c->clone());
  return v;
}

void for_each_view(View& root, const std::function<void(View&)>& fn) {
  // Iterative, so deep trees from documents cannot exhaust the stack.
  std::vector<View*> stack{&root};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    fn(*v);
    // Pushed last to first so the first child is popped first. Children are read after `fn` ran,
    // so ones it adds to `v` are visited too; `fn` must not free `v` or a view still on the stack.
    for (size_t k = v->child_count(); k-- > 0;) stack.push_back(v->child(k));
  }
}

void show_live_frame(View* v, const Picture& frame) {
  // A missing view or an unusable frame changes nothing, so the last picture stays.
  if (!v || !frame.valid() || frame.empty()) return;
  if (!v->image) v->image = ImageFacet{};
  auto& img = *v->image;
  // The live picture is kept while the frame size stays the same; a new size needs a new one.
  if (!img.live || img.live->width() != frame.width || img.live->height() != frame.height)
    img.live = std::make_shared<LivePicture>(frame.width, frame.height);
  img.pixels.reset();
  img.live->write(frame.rgba);
}

}  // namespace quillo
