/*
 * Drives the engine from scripted commands: views are found by path, turned into a screen point,
 * and sent pointer, key or list input, after which frames run so the scene can react. A tap first
 * checks that the view is what a finger would hit there; a view that hosts a world object is aimed
 * at through the world's camera instead of its layout box. press, move and release share the
 * finger's position and down flag across commands, so press has to come first. A failing command
 * returns false with the reason in error.
 */
#include "app/headless_commands.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene/engine.h"
#include "platform/text/utf8.h"
#include "platform/world/world.h"

namespace quillo {

using namespace headless;

// Walks up from the view and corrects each scroll view whose visible part misses the view's
// centre. Only the centre counts, because that is the point tap_now touches. Bounds are read, so
// the layout must be up to date on entry.
void HeadlessDriver::reveal(View& v) {
  const Vec2 screen = engine_.screen_size();
  // Two passes: an outer scroll view may first have to bring an inner one on screen.
  for (int pass = 0; pass < 2; ++pass) {
    for (View* sv = v.parent(); sv; sv = sv->parent()) {
      if (!sv->scroll || sv->child_count() == 0) continue;
      const Rect port = sv->screen_bounds().intersect({0, 0, screen.x, screen.y});
      const Rect b = v.screen_bounds();
      // An empty port means this scroll view is itself off screen: it is skipped now and can be
      // handled in the second pass, once an outer one has moved.
      if (port.w <= 0 || port.h <= 0 || port.contains(centre(v))) continue;
      // The shift, in screen pixels, that brings the view inside the port (its centre to the
      // port's centre when it is larger).
      auto shift = [](float lo, float len, float plo, float plen) {
        if (len > plen) return (plo + plen * 0.5f) - (lo + len * 0.5f);
        if (lo < plo) return plo - lo;
        // A 20-pixel view at 120, in a port from 0 to 100, gives 100 - 140 = -40.
        if (lo + len > plo + plen) return (plo + plen) - (lo + len);
        return 0.f;
      };
      const float dx = shift(b.x, b.w, port.x, port.w), dy = shift(b.y, b.h, port.y, port.h);
      const Vec2 box = sv->box_size(), content = sv->child(0)->box_size();
      // Taken from the width alone and used for both axes. A box without width gives 0 and is
      // skipped, which also keeps the divisions below away from zero.
      const float k = box.x > 0 ? sv->screen_bounds().w / box.x : 0.f;  // pixels per layout unit
      if (k <= 0) continue;
      auto& sc = *sv->scroll;
      const float range_x = content.x - box.x, range_y = content.y - box.y;
      // Pixels over k give layout units, and those over the range give the change in the 0..1
      // position. A shift of -150 pixels at k = 0.5 with a range of 600 adds 0.5. Content that
      // fits its box has no range and stays put.
      if (sc.horizontal && range_x > 0) sc.normalized.x = std::clamp(sc.normalized.x - dx / k / range_x, 0.f, 1.f);
      if (sc.vertical && range_y > 0) sc.normalized.y = std::clamp(sc.normalized.y - dy / k / range_y, 0.f, 1.f);
      // Laid out again at once, so the next scroll view up measures the view where it now is.
      engine_.layout();
    }
  }
}


// Returns false and leaves `at` untouched when the view has no world object; press and drag rely
// on this to keep the layout centre they put there first. The camera's screen size is set before
// projecting, and tap_world's ray uses the same camera.
bool HeadlessDriver::world_point(const View& v, Vec2& at) const {
  World* w = engine_.scene() ? engine_.scene()->world_if_any() : nullptr;
  WorldObject* o = w ? w->object_of(&v) : nullptr;
  if (!o) return false;
  w->camera.screen = engine_.screen_size();
  const Vec3 p = w->camera.world_to_screen(o->position());
  at = {p.x, p.y};
  return true;
}


// Expects a view for which world_point succeeds, as tap_now makes sure: the scene and world are
// used without a null check.
bool HeadlessDriver::tap_world(View& v, std::string& error) {
  if (!v.active_in_hierarchy()) {
    error = in_quotes(v.path()) + " is not shown";
    return false;
  }
  Vec2 at;
  world_point(v, at);
  World& w = engine_.scene()->world();
  // What a finger would touch there must be this object's collision shape (or one below it).
  auto hit = w.raycast(w.camera.screen_ray(at), 1000.f);
  const View* got = hit && hit->object ? &hit->object->host() : nullptr;
  if (!got || !(within(got, &v) || within(&v, got))) {
    error = in_quotes(v.path()) + " cannot be tapped: " +
            (got ? in_quotes(got->path()) + " is in front of it" : "it has no collision shape there");
    return false;
  }
  // Taken before the pointer events, so settle gets the scene as it was when the tap began.
  const Scene* before = engine_.scene();
  engine_.pointer_down(at);
  engine_.pointer_up(at);
  frames(1);
  settle(before);
  return true;
}


// Without check_taps, or when it gives no first picture, the result is simply that of tap_now.
// Otherwise the pictures before and after must differ in size or in some byte; a later picture
// that cannot be had counts as a change.
bool HeadlessDriver::tap(View& v, std::string& error) {
  std::optional<Picture> before;
  if (check_taps) before = check_taps();
  if (!tap_now(v, error)) return false;
  if (!before) return true;
  auto same = [&](const std::optional<Picture>& now) {
    return now && now->width == before->width && now->height == before->height && now->rgba == before->rgba;
  };
  if (!same(check_taps())) return true;
  // The tap's own frame can look like the one before (a second tap on a button still springing
  // back from the first): the frames of the next 100 ms may show it. Only then does the check
  // run frames the plain run would not.
  for (double t = step_; t <= 0.1 + 1e-9; t += step_) {
    frames(1);
    if (!same(check_taps())) return true;
  }
  error = "tapping " + in_quotes(v.path()) + " left the screen as it was (a tap must show within 100 ms)";
  return false;
}

// World objects go to tap_world. For the rest the order matters: layout, then reveal, which reads
// the bounds, and only then the centre, since scrolling moves the view.
bool HeadlessDriver::tap_now(View& v, std::string& error) {
  if (Vec2 at; world_point(v, at)) return tap_world(v, error);
  if (!v.active_in_hierarchy()) {
    error = in_quotes(v.path()) + " is not shown";
    return false;
  }
  engine_.layout();
  reveal(v);
  const Vec2 at = centre(v);
  View* hit = engine_.hit_test(at);
  // What a finger would touch there must be this view (or part of it).
  if (!hit || !(within(hit, &v) || within(&v, hit))) {
    error = in_quotes(v.path()) + " cannot be tapped: " + (hit ? in_quotes(hit->path()) + " covers it" : "nothing there takes a tap");
    return false;
  }
  const Scene* before = engine_.scene();
  engine_.pointer_down(at);
  engine_.pointer_up(at);
  frames(1);
  settle(before);
  return true;
}


// Ten equal moves with a frame after each, so the scene sees a path and not a jump: from x 100 to
// 300 the moves land on 120, 140 and so on up to 300. What lies under the finger is not checked.
void HeadlessDriver::glide(Vec2 from, Vec2 to) {
  const Scene* before = engine_.scene();
  engine_.pointer_down(from);
  frames(1);
  for (int k = 1; k <= 10; ++k) {
    const float t = static_cast<float>(k) / 10.f;
    engine_.pointer_move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    frames(1);
  }
  engine_.pointer_up(to);
  frames(1);
  settle(before);
}

bool HeadlessDriver::Commands::tap(HeadlessDriver& d, std::string& rest, std::string& error) {
  View* v = d.find(rest, error);
  return v && d.tap(*v, error);
}

// Unlike tap, it neither scrolls to the view nor checks what covers it. The point stays in finger_
// for move and release.
bool HeadlessDriver::Commands::press(HeadlessDriver& d, std::string& rest, std::string& error) {
  View* v = d.shown(rest, error);
  if (!v) return false;
  d.engine_.layout();
  d.finger_ = centre(*v);
  d.world_point(*v, d.finger_);
  d.finger_down_ = true;
  d.engine_.pointer_down(d.finger_);
  d.frames(1);
  return true;
}

// The offsets add up: after a press at (100, 100), two times "move 10 0" leaves the finger at
// (120, 100).
bool HeadlessDriver::Commands::move(HeadlessDriver& d, std::string& rest, std::string& error) {
  std::vector<float> n;
  if (!numbers(rest, n, 2)) {
    error = "usage: move DX DY";
    return false;
  }
  if (!d.finger_down_) {
    error = "the finger is not down (press PATH first)";
    return false;
  }
  d.finger_ = {d.finger_.x + n[0], d.finger_.y + n[1]};
  d.engine_.pointer_move(d.finger_);
  d.frames(1);
  return true;
}

bool HeadlessDriver::Commands::release(HeadlessDriver& d, std::string& rest, std::string& error) {
  if (!rest.empty()) {
    error = "usage: release";
    return false;
  }
  if (!d.finger_down_) {
    error = "the finger is not down (press PATH first)";
    return false;
  }
  d.finger_down_ = false;
  const Scene* before = d.engine_.scene();
  // The finger lifts where the last press or move left it.
  d.engine_.pointer_up(d.finger_);
  d.frames(1);
  d.settle(before);
  return true;
}

bool HeadlessDriver::Commands::drag(HeadlessDriver& d, std::string& rest, std::string& error) {
  const S path = next_word(rest);
  std::vector<float> n;
  if (path.empty() || !numbers(rest, n, 2)) {
    error = "usage: drag PATH DX DY";
    return false;
  }
  View* v = d.shown(path, error);
  if (!v) return false;
  d.engine_.layout();
  Vec2 at = centre(*v);
  d.world_point(*v, at);
  d.glide(at, {at.x + n[0], at.y + n[1]});
  return true;
}

// Both ends are layout centres; world_point is not asked here. The target is looked up only once
// the first view is found, so error tells of the first failure.
bool HeadlessDriver::Commands::drop(HeadlessDriver& d, std::string& rest, std::string& error) {
  const S path = next_word(rest), target = next_word(rest);
  if (path.empty() || target.empty() || !rest.empty()) {
    error = "usage: drop PATH TARGET";
    return false;
  }
  View* v = d.shown(path, error);
  View* onto = v ? d.shown(target, error) : nullptr;
  if (!onto) return false;
  d.engine_.layout();
  d.glide(centre(*v), centre(*onto));
  return true;
}

// After the path is taken off, the rest of the line is the text. An input that already has the
// focus is not tapped again; enter follows one frame after the text.
bool HeadlessDriver::Commands::type(HeadlessDriver& d, std::string& rest, std::string& error) {
  const S path = next_word(rest);
  View* v = d.find(path, error);
  if (!v) return false;
  if (!v->input) {
    error = in_quotes(path) + " is not a text input";
    return false;
  }
  if (d.engine_.focused_input() != v && !d.tap(*v, error)) return false;
  d.engine_.type_text(rest);
  d.frames(1);
  d.engine_.push({InputEvent::Kind::enter, {}, {}});
  d.frames(1);
  return true;
}

bool HeadlessDriver::Commands::clear(HeadlessDriver& d, std::string& rest, std::string& error) {
  View* v = d.find(rest, error);
  if (!v) return false;
  if (!v->input) {
    error = in_quotes(rest) + " is not a text input";
    return false;
  }
  if (d.engine_.focused_input() != v && !d.tap(*v, error)) return false;
  // The length is read once, before any backspace is handled, and the whole run is queued for a
  // single frame. An empty input gets none.
  for (size_t n = text::length(v->input->text); n > 0; --n) d.engine_.push({InputEvent::Kind::backspace, {}, {}});
  d.frames(1);
  return true;
}

// Hands the index straight to the engine, with no tap on the list. Entries count from 0, so a list
// of three takes 0 to 2; a missing or overflowing number makes std::stoi throw and ends in the
// usage message.
bool HeadlessDriver::Commands::pick(HeadlessDriver& d, std::string& rest, std::string& error) {
  const S path = next_word(rest);
  View* v = d.find(path, error);
  if (!v) return false;
  if (!v->dropdown) {
    error = in_quotes(path) + " is not a dropdown list";
    return false;
  }
  if (!v->active_in_hierarchy()) {
    error = in_quotes(path) + " is not shown";
    return false;
  }
  int index = 0;
  try {
    index = std::stoi(rest);
  } catch (...) {
    error = "usage: pick PATH INDEX";
    return false;
  }
  if (index < 0 || index >= static_cast<int>(v->dropdown->options.size())) {
    error = in_quotes(path) + " has " + std::to_string(v->dropdown->options.size()) + " entries, no entry " + rest;
    return false;
  }
  const Scene* before = d.engine_.scene();
  d.engine_.pick(*v, index);
  d.frames(1);
  d.settle(before);
  return true;
}

bool HeadlessDriver::Commands::back(HeadlessDriver& d, std::string&, std::string&) {
  const Scene* before = d.engine_.scene();
  d.engine_.press_back();
  d.frames(1);
  d.settle(before);
  return true;
}

}  // namespace quillo
