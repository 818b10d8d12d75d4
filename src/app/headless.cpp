/*
 * Drives the app from a text script, standing in for the user's finger, keyboard and back key.
 * run_file reads a script and run_text passes it line by line to run_line, which picks a row of
 * the command table and calls its function with the driver. Those functions feed events to the
 * engine, let frames run or wait for real-time work, or check what the app shows, stores or logs.
 * The first failing line ends the run with its number and a message. The finger's position, the
 * count of shots and the script's folder stay in the driver between lines.
 */
#include "app/headless.h"

#include "app/view_query.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "activities/ARTracker.h"
#include "platform/files/files.h"
#include "platform/gallery/gallery.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/picker/picker.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "platform/sound/sound.h"
#include "platform/text/utf8.h"
#include "platform/world/world.h"
#include "vocabulary/practice.h"

namespace quillo {

namespace {
// Carriage returns go too, so a script saved with Windows line ends reads the same. Text of blanks
// alone gives an empty string.
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Splits off the first word; the rest keeps its inner spaces.
std::string next_word(std::string& rest) {
  // "drag a/b 10 5" gives "drag" and leaves "a/b 10 5". After the last word the rest is empty,
  // which the commands test to notice missing arguments.
  rest = trim(rest);
  const size_t sp = rest.find_first_of(" \t");
  std::string w = rest.substr(0, sp);
  rest = sp == std::string::npos ? std::string() : trim(rest.substr(sp));
  return w;
}

// A view counts as within itself, and a null view is within nothing. The tap checks call this both
// ways round.
bool within(const View* v, const View* ancestor) {
  for (; v; v = v->parent())
    if (v == ancestor) return true;
  return false;
}

std::string shown_text(const View& v) {
  // The order matters where a view has more than one of these: an input's text comes first, then
  // the dropdown's current entry, then the label.
  if (v.input) return v.input->text;
  if (v.dropdown) return v.dropdown->current_text();
  if (v.text) return v.text->text;
  return {};
}

Vec2 centre(const View& v) {
  const Rect b = v.screen_bounds();
  return {b.x + b.w * 0.5f, b.y + b.h * 0.5f};
}

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

std::string pixels(float v) {
  std::ostringstream o;
  o << std::fixed << std::setprecision(1) << v;
  return o.str();
}

// Whole-word numbers of a command's arguments.
bool numbers(const std::string& text, std::vector<float>& out, size_t n) {
  // Exactly n finite numbers must be there. For n = 2, "10 -5" passes while "10", "10 x" and "10 5
  // 3" fail, so a slip in a script is reported and not read as zero.
  std::istringstream in(text);
  out.assign(n, 0.f);
  for (auto& x : out)
    if (!(in >> x) || !std::isfinite(x)) return false;
  std::string extra;
  return !(in >> extra);
}

// '*' stands for any run of characters within one name.
bool wildcard(std::string_view pattern, std::string_view name) {
  // Remembers the last '*' and where its run ends, and lengthens that run by one character after a
  // mismatch. For "a*b" against "acbb", the star first takes nothing, then "c", which matches the
  // first b but leaves one over, then "cb", after which the last b fits and both strings are used
  // up.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p, ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Files under `dir` matching a pattern of names with wildcards, one per folder level.
std::vector<std::string> matching_files(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> found{""};
  std::istringstream parts(pattern);
  std::string part;
  while (std::getline(parts, part, '/')) {
    std::vector<std::string> next;
    for (const auto& at : found) {
      std::error_code ec;
      for (std::filesystem::directory_iterator it(dir + "/" + at, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Folders match as well as files, which is what lets the next part of the pattern look
        // inside them.
        if (wildcard(part, name)) next.push_back(at.empty() ? name : at + "/" + name);
      }
    }
    found = std::move(next);
  }
  // Directory order is unspecified; sorting makes the name quoted in a failure message the same
  // from run to run.
  std::sort(found.begin(), found.end());
  return found;
}
}  // namespace

HeadlessDriver::HeadlessDriver(Engine& engine, const MemoryLog& log, double frame_step, std::string out_dir,
                               Screenshot shot, StateReader state)
    : engine_(engine), log_(log), step_(frame_step), out_(std::move(out_dir)), shot_(std::move(shot)),
      state_(std::move(state)) {
  // Read once, when the driver is built, so the engine must have its files service by then. The
  // expect file and expect nofile checks search this folder.
  data_dir_ = engine.services().files->data_dir();
}

// Runs n engine frames of step_ seconds each, without waiting for that time to pass. A scene
// pointer that changed during the frame marks it as a load for after_frame, which also gets the
// real milliseconds the frame took. For n of zero or less nothing runs.
void HeadlessDriver::frames(int n) {
  for (int k = 0; k < n; ++k) {
    const Scene* before = engine_.scene();
    const auto t0 = std::chrono::steady_clock::now();
    engine_.frame(static_cast<float>(step_));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (after_frame) after_frame(ms, engine_.scene() != before);
  }
}

// The caller must note the scene ahead of the input that may open another. Noted afterwards, the
// two pointers would be equal and the extra frame would be left out.
void HeadlessDriver::settle(const Scene* before) {
  // A new scene starts its components in the frame after it opened: let that frame run, so
  // the next line sees the screen as a student would.
  if (engine_.scene() != before) frames(1);
}

View* HeadlessDriver::find(const std::string& path, std::string& error) const { return find_view(engine_, path, error); }

// Like find, but a view that exists without being shown is an error too. For a path that finds
// nothing, find's own message is kept.
View* HeadlessDriver::shown(const std::string& path, std::string& error) const {
  View* v = find(path, error);
  if (v && !v->active_in_hierarchy()) {
    error = in_quotes(path) + " is not shown";
    return nullptr;
  }
  return v;
}

// Walks from the view outwards and shifts the scroll views around it just far enough. The
// distances are measured from the current bounds, so the layout must be up to date when this is
// called; tap_now sees to that.
void HeadlessDriver::reveal(View& v) {
  const Vec2 screen = engine_.screen_size();
  // Two passes: an outer scroll view may first have to bring an inner one on screen.
  for (int pass = 0; pass < 2; ++pass) {
    for (View* sv = v.parent(); sv; sv = sv->parent()) {
      if (!sv->scroll || sv->child_count() == 0) continue;
      // The part of the scroll view that lies on the screen is what counts. If none of it does,
      // this pass skips it, and the second may reach it once an outer scroll view has moved.
      const Rect port = sv->screen_bounds().intersect({0, 0, screen.x, screen.y});
      const Rect b = v.screen_bounds();
      if (port.w <= 0 || port.h <= 0 || port.contains(centre(v))) continue;
      // The shift, in screen pixels, that brings the view inside the port (its centre to the
      // port's centre when it is larger).
      auto shift = [](float lo, float len, float plo, float plen) {
        // For a port from 0 to 100, a view from 150 to 200 shifts by -100 and one from -30 to 20
        // by 30. A view from 0 to 300 does not fit, so the centres are lined up: 50 - 150 = -100.
        if (len > plen) return (plo + plen * 0.5f) - (lo + len * 0.5f);
        if (lo < plo) return plo - lo;
        if (lo + len > plo + plen) return (plo + plen) - (lo + len);
        return 0.f;
      };
      const float dx = shift(b.x, b.w, port.x, port.w), dy = shift(b.y, b.h, port.y, port.h);
      const Vec2 box = sv->box_size(), content = sv->child(0)->box_size();
      // Shifts are in screen pixels but the scroll range is in layout units. A box 500 units wide
      // shown 1000 pixels wide has k = 2; a box without width gives 0 and is skipped.
      const float k = box.x > 0 ? sv->screen_bounds().w / box.x : 0.f;  // pixels per layout unit
      if (k <= 0) continue;
      auto& sc = *sv->scroll;
      // The normalized position runs from 0 to 1 over the content's size less the box's. With k =
      // 2 and a range of 500, a dx of -100 raises it by 100 / 2 / 500 = 0.1. Content no larger
      // than its box cannot scroll, and the tests on the range also keep it out of the division.
      const float range_x = content.x - box.x, range_y = content.y - box.y;
      if (sc.horizontal && range_x > 0) sc.normalized.x = std::clamp(sc.normalized.x - dx / k / range_x, 0.f, 1.f);
      if (sc.vertical && range_y > 0) sc.normalized.y = std::clamp(sc.normalized.y - dy / k / range_y, 0.f, 1.f);
      // The next ancestor, or the next pass, measures bounds again and must see the effect of this
      // shift.
      engine_.layout();
    }
  }
}

// Gives the screen point of a view's world object and returns true. For a view without one it
// returns false and leaves the point as it was; press and drag rely on this, filling in the view's
// centre first and letting this call replace it.
bool HeadlessDriver::world_point(const View& v, Vec2& at) const {
  World* w = engine_.scene() ? engine_.scene()->world_if_any() : nullptr;
  WorldObject* o = w ? w->object_of(&v) : nullptr;
  if (!o) return false;
  // The projection depends on the camera's screen size, so it is set to the engine's first.
  // tap_world then casts its ray through the same camera, which keeps the point and the ray in
  // agreement.
  w->camera.screen = engine_.screen_size();
  const Vec3 p = w->camera.world_to_screen(o->position());
  at = {p.x, p.y};
  return true;
}

bool HeadlessDriver::tap_world(View& v, std::string& error) {
  if (!v.active_in_hierarchy()) {
    error = in_quotes(v.path()) + " is not shown";
    return false;
  }
  Vec2 at;
  // The result needs no test: tap_now comes here after the same call succeeded, so the scene, its
  // world and the object for this view are there.
  world_point(v, at);
  World& w = engine_.scene()->world();
  // What a finger would touch there must be this object's collision shape (or one below it).
  auto hit = w.raycast(w.camera.screen_ray(at), 1000.f);
  // A ray that meets nothing within 1000 units and a hit without an object both end up as null,
  // and so share one error message.
  const View* got = hit && hit->object ? &hit->object->host() : nullptr;
  // A hit counts in either direction: on a shape below the view, or on one that belongs to a
  // parent of it.
  if (!got || !(within(got, &v) || within(&v, got))) {
    error = in_quotes(v.path()) + " cannot be tapped: " +
            (got ? in_quotes(got->path()) + " is in front of it" : "it has no collision shape there");
    return false;
  }
  // Noted before the events, because the tap may open another scene and settle has to notice the
  // difference.
  const Scene* before = engine_.scene();
  engine_.pointer_down(at);
  engine_.pointer_up(at);
  frames(1);
  settle(before);
  return true;
}

bool HeadlessDriver::expect_world(std::string rest, std::string& error) {
  const std::string name = next_word(rest);
  std::vector<float> n;
  if (name.empty() || !numbers(rest, n, 4)) {
    error = "usage: expect world NAME X Y Z TOL";
    return false;
  }
  // The message from find is dropped. A missing view, a scene without a world and a view without
  // an object all get the same error below.
  std::string why;
  View* v = find(name, why);
  World* w = engine_.scene() ? engine_.scene()->world_if_any() : nullptr;
  WorldObject* o = v && w ? w->object_of(v) : nullptr;
  if (!o) {
    error = "no world object " + in_quotes(name);
    return false;
  }
  const Vec3 p = o->position();
  const float d = w3::length(w3::sub(p, {n[0], n[1], n[2]}));
  // Negated so that a distance that is not a number fails as well. An object at (1, 2, 3) checked
  // against 1 2 0 has d = 3, so a TOL of 3 passes and 2.5 does not.
  if (!(d <= n[3])) {
    std::ostringstream m;
    m << std::fixed << std::setprecision(2) << in_quotes(name) << " is at (" << p.x << ", " << p.y << ", " << p.z << "), " << d << " from the expected point";
    error = m.str();
    return false;
  }
  return true;
}

// Wraps tap_now with the optional check that a tap changes the picture. The picture is taken
// before the tap and compared afterwards.
bool HeadlessDriver::tap(View& v, std::string& error) {
  std::optional<Picture> before;
  // Without check_taps, or if it yields no picture, before stays empty and tap_now's result alone
  // decides.
  if (check_taps) before = check_taps();
  if (!tap_now(v, error)) return false;
  if (!before) return true;
  auto same = [&](const std::optional<Picture>& now) {
    // One differing byte is enough to count as a change. So is having no picture to compare after
    // the tap, since the two are then not the same.
    return now && now->width == before->width && now->height == before->height && now->rgba == before->rgba;
  };
  if (!same(check_taps())) return true;
  // The tap's own frame can look like the one before (a second tap on a button still springing
  // back from the first): the frames of the next 100 ms may show it. Only then does the check
  // run frames the plain run would not.
  for (double t = step_; t <= 0.1 + 1e-9; t += step_) {
    // At 1/60 s per frame this runs up to six more frames; the 1e-9 keeps rounding in the summed t
    // from losing the sixth. The first frame that looks different ends the wait.
    frames(1);
    if (!same(check_taps())) return true;
  }
  error = "tapping " + in_quotes(v.path()) + " left the screen as it was (a tap must show within 100 ms)";
  return false;
}

bool HeadlessDriver::tap_now(View& v, std::string& error) {
  // A view with a world object is tapped through the camera and is not scrolled into view. Other
  // views go on to the layout and hit test below.
  if (Vec2 at; world_point(v, at)) return tap_world(v, error);
  if (!v.active_in_hierarchy()) {
    error = in_quotes(v.path()) + " is not shown";
    return false;
  }
  // reveal measures bounds, so they are brought up to date first. The centre is taken after it,
  // because scrolling moves the view.
  engine_.layout();
  reveal(v);
  const Vec2 at = centre(v);
  // The view found at this point may be a part of v, such as a label on a button, or a parent that
  // holds v. An unrelated one means that v is covered, and then no event is sent.
  View* hit = engine_.hit_test(at);
  // What a finger would touch there must be this view (or part of it).
  if (!hit || !(within(hit, &v) || within(&v, hit))) {
    error = in_quotes(v.path()) + " cannot be tapped: " + (hit ? in_quotes(hit->path()) + " covers it" : "nothing there takes a tap");
    return false;
  }
  const Scene* before = engine_.scene();
  // Both events go in before the next frame runs, so the whole tap takes one frame, plus the one
  // settle adds if a scene opened.
  engine_.pointer_down(at);
  engine_.pointer_up(at);
  frames(1);
  settle(before);
  return true;
}

// Takes 12 frames: one after the finger goes down, ten for the moves and one after it lifts. From
// x = 100 to x = 300 the moves land on 120, 140 and so on up to 300, so the finger has reached the
// target a frame before it is released.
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

bool HeadlessDriver::run_line(const std::string& raw, std::string& error) {
  std::string rest = trim(raw);
  // Blank lines and lines starting with # succeed without running a frame.
  if (rest.empty() || rest[0] == '#') return true;
  const std::string cmd = next_word(rest);
  // A form of two words ("wait network") wins over the word alone; one without arguments
  // only when nothing follows it.
  std::string after = rest;
  // Split from a copy, so that rest stays whole for a command of one word: "expect" and "wait"
  // look at the second word, but "type a hello" must keep both.
  const std::string form = next_word(after);
  const ScriptCommand* found = nullptr;
  for (const auto& c : commands()) {
    const size_t sp = c.name.find(' ');
    // "wait network" first meets the row "wait", kept as a fallback, then the two-word row, which
    // replaces it and ends the search. "picker cancel x" does not fit "picker cancel", which takes
    // no arguments, so it goes to "picker" with "cancel x" as the file.
    if (c.name.substr(0, sp) != cmd) continue;
    if (sp == std::string_view::npos) {
      if (!found) found = &c;
    } else if (c.name.substr(sp + 1) == form && (!c.args.empty() || after.empty())) {
      found = &c;
      rest = after;
      break;
    }
  }
  if (!found) {
    error = "unknown command " + in_quotes(cmd);
    return false;
  }
  // Rows with the pointer flag use the finger or, like pick, stand for it, so they are refused
  // while press holds it down. move, release, wait and shot still go through, which allows a look
  // at the screen in the middle of a drag.
  if (finger_down_ && found->pointer) {
    error = "the finger is still down (release first)";
    return false;
  }
  return found->run(*this, rest, error);
}

// A row holds the command's name, its arguments as the help shows them, the pointer flag that
// run_line tests, the function and the help text. The functions capture nothing and reach the
// driver through d. rest arrives trimmed and without the command's own words. A function that
// returns false must leave a message in error, since run_text reports it.
std::span<const ScriptCommand> HeadlessDriver::commands() {
  using D = HeadlessDriver;
  using S = std::string;
  // The README's table of the driver's commands lists these rows, in this order.
  static const ScriptCommand table[] = {
      {"tap", "PATH", true,
       [](D& d, S& rest, S& error) {
         View* v = d.find(rest, error);
         return v && d.tap(*v, error);
       },
       "taps the centre of a view, as a finger would (fails if something covers it); a view out of sight inside a "
       "scroll view is first scrolled into view; a 3D world object is tapped where the main camera shows its centre "
       "(fails if another collision shape is in front or it has none)"},
      {"press", "PATH", true,
       [](D& d, S& rest, S& error) {
         // Unlike tap, this neither scrolls the view into sight nor checks what lies on top of it;
         // being shown is enough.
         View* v = d.shown(rest, error);
         if (!v) return false;
         d.engine_.layout();
         d.finger_ = centre(*v);
         // Replaces the centre with the projected point for a world object, and changes nothing
         // for other views.
         d.world_point(*v, d.finger_);
         d.finger_down_ = true;
         d.engine_.pointer_down(d.finger_);
         d.frames(1);
         return true;
       },
       "puts the finger down on the centre of a view (or of a world object)"},
      {"move", "DX DY", false,
       [](D& d, S& rest, S& error) {
         std::vector<float> n;
         if (!numbers(rest, n, 2)) {
           error = "usage: move DX DY";
           return false;
         }
         if (!d.finger_down_) {
           error = "the finger is not down (press PATH first)";
           return false;
         }
         // Counted from where the finger was last, not from the pressed view: pressed at (500,
         // 800), "move 30 -10" takes it to (530, 790), and a second move goes on from there.
         d.finger_ = {d.finger_.x + n[0], d.finger_.y + n[1]};
         d.engine_.pointer_move(d.finger_);
         d.frames(1);
         return true;
       },
       "moves the finger that is down by DX, DY screen pixels (y up), in one frame"},
      {"release", "", false,
       [](D& d, S& rest, S& error) {
         if (!rest.empty()) {
           error = "usage: release";
           return false;
         }
         if (!d.finger_down_) {
           error = "the finger is not down (press PATH first)";
           return false;
         }
         // Cleared ahead of the frames, so that the following lines may use the finger again.
         d.finger_down_ = false;
         const Scene* before = d.engine_.scene();
         d.engine_.pointer_up(d.finger_);
         d.frames(1);
         d.settle(before);
         return true;
       },
       "lifts the finger where it is"},
      {"drag", "PATH DX DY", true,
       [](D& d, S& rest, S& error) {
         const S path = next_word(rest);
         std::vector<float> n;
         // The path is the first word, so it cannot hold a blank; what follows must be exactly two
         // numbers.
         if (path.empty() || !numbers(rest, n, 2)) {
           error = "usage: drag PATH DX DY";
           return false;
         }
         View* v = d.shown(path, error);
         if (!v) return false;
         d.engine_.layout();
         // The start is the view's centre, or the projected point of its world object. The end is
         // that start plus the given distance, with no target view involved.
         Vec2 at = centre(*v);
         d.world_point(*v, at);
         d.glide(at, {at.x + n[0], at.y + n[1]});
         return true;
       },
       "finger down on a view (or a world object), moved DX, DY screen pixels (y up) over 10 frames, then up"},
      {"drop", "PATH TARGET", true,
       [](D& d, S& rest, S& error) {
         const S path = next_word(rest), target = next_word(rest);
         // A third word is an error rather than being ignored, since it may come from a path with
         // a blank in it.
         if (path.empty() || target.empty() || !rest.empty()) {
           error = "usage: drop PATH TARGET";
           return false;
         }
         View* v = d.shown(path, error);
         // The target is looked up after the view itself was found, so error holds the message for
         // whichever failed first.
         View* onto = v ? d.shown(target, error) : nullptr;
         if (!onto) return false;
         d.engine_.layout();
         d.glide(centre(*v), centre(*onto));
         return true;
       },
       "finger down on a view, moved onto the centre of TARGET over 10 frames, then up"},
      {"type", "PATH TEXT", true,
       [](D& d, S& rest, S& error) {
         const S path = next_word(rest);
         View* v = d.find(path, error);
         if (!v) return false;
         if (!v->input) {
           error = in_quotes(path) + " is not a text input";
           return false;
         }
         // An input that already has the focus is not tapped again. Otherwise tap does the work,
         // including the check that the input is shown and not covered.
         if (d.engine_.focused_input() != v && !d.tap(*v, error)) return false;
         // The text keeps its inner blanks, but those at its ends were trimmed with the line. It
         // gets a frame of its own before Enter follows.
         d.engine_.type_text(rest);
         d.frames(1);
         d.engine_.push({InputEvent::Kind::enter, {}, {}});
         d.frames(1);
         return true;
       },
       "focuses a text input, types TEXT (after what it holds), presses Enter (which sends a form whose input has a "
       "`submit` binding)"},
      {"clear", "PATH", true,
       [](D& d, S& rest, S& error) {
         View* v = d.find(rest, error);
         if (!v) return false;
         if (!v->input) {
           error = in_quotes(rest) + " is not a text input";
           return false;
         }
         if (d.engine_.focused_input() != v && !d.tap(*v, error)) return false;
         // The length is read once, before the first backspace goes out, so the loop does not
         // depend on when the input shrinks. An empty input gets no backspace.
         for (size_t n = text::length(v->input->text); n > 0; --n) d.engine_.push({InputEvent::Kind::backspace, {}, {}});
         d.frames(1);
         return true;
       },
       "focuses a text input and deletes what it holds"},
      {"pick", "PATH INDEX", true,
       [](D& d, S& rest, S& error) {
         const S path = next_word(rest);
         View* v = d.find(path, error);
         if (!v) return false;
         if (!v->dropdown) {
           error = in_quotes(path) + " is not a dropdown list";
           return false;
         }
         // The entry is set through the engine without a tap, so the check that a tap would make
         // for a hidden view has to be made here.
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
         // Entries count from 0: a list of three takes 0 to 2, and an empty list takes no index.
         if (index < 0 || index >= static_cast<int>(v->dropdown->options.size())) {
           error = in_quotes(path) + " has " + std::to_string(v->dropdown->options.size()) + " entries, no entry " + rest;
           return false;
         }
         const Scene* before = d.engine_.scene();
         d.engine_.pick(*v, index);
         d.frames(1);
         d.settle(before);
         return true;
       },
       "picks entry INDEX of a dropdown list (and closes the list)"},
      {"back", "", false,
       [](D& d, S&, S&) {
         const Scene* before = d.engine_.scene();
         d.engine_.press_back();
         d.frames(1);
         d.settle(before);
         return true;
       },
       "the device's back key"},
      {"wait", "SECONDS", false,
       [](D& d, S& rest, S& error) {
         double s = 0;
         try {
           s = std::stod(rest);
         } catch (...) {
           error = "usage: wait SECONDS";
           return false;
         }
         // Rounds up to whole frames. At 1/60 s, 0.11 s is 6.6 frames and runs 7, while 0.1 s runs
         // 6: the 1e-9 keeps a quotient a hair above 6 from costing a seventh.
         d.frames(static_cast<int>(std::ceil(s / d.step_ - 1e-9)));
         return true;
       },
       "lets time pass (frame time, not real time)"},
      {"frames", "N", false,
       [](D& d, S& rest, S& error) {
         int n = 0;
         try {
           n = std::stoi(rest);
         } catch (...) {
           error = "usage: frames N";
           return false;
         }
         d.frames(n);
         return true;
       },
       "lets N frames pass (frame time, not real time)"},
      {"wait network", "", false,
       [](D& d, S&, S& error) {
         // Requests take real time while frames take none: run frames until none is out.
         HttpClient* http = &d.engine_.services().http.get();
         // A steady clock, so changing the system's time neither shortens nor extends the limit.
         const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         while (http && http->pending() > 0) {
           if (std::chrono::steady_clock::now() > deadline) {
             error = "requests still out after 30 s";
             return false;
           }
           d.frames(1);
           // Gives the requests real time to finish. Frame time still moves on by one step per
           // turn, so timers and animations in the app run while the script waits.
           std::this_thread::sleep_for(std::chrono::milliseconds(2));
         }
         d.frames(2);  // the steps that waited for them resume
         return true;
       },
       "runs frames until no request is out (real time, at most 30 s)"},
      {"shot", "NAME", false,
       [](D& d, S& rest, S& error) {
         // The name becomes part of a path, and refusing slashes and ".." keeps the picture
         // directly in the output folder.
         if (rest.empty() || rest.find('/') != S::npos || rest.find("..") != S::npos) {
           error = "usage: shot NAME (a plain file name)";
           return false;
         }
         std::error_code ec;
         // With ec a failure here does not throw; the attempt to write the picture follows either
         // way and reports its own error.
         std::filesystem::create_directories(d.out_, ec);
         const S path = d.out_ + "/" + rest + ".png";
         if (!d.shot_) {
           error = "no renderer to take screenshots with";
           return false;
         }
         if (!d.shot_(path, error)) return false;
         // Counts pictures that were written, for the outcome that run_text returns.
         ++d.shots_;
         return true;
       },
       "writes `DIR/NAME.png`"},
      {"expect scene", "NAME", false,
       [](D& d, S& rest, S& error) {
         const Scene* s = d.engine_.scene();
         // With no scene open the name reads "(none)", so a script can check for that as well.
         const S now = s ? s->name() : S("(none)");
         if (now != rest) {
           error = "the active scene is " + in_quotes(now) + ", not " + in_quotes(rest);
           return false;
         }
         return true;
       },
       "the active scene"},
      {"expect visible", "PATH", false, [](D& d, S& rest, S& error) { return d.expect_shown(true, rest, error); },
       "a view is shown"},
      {"expect hidden", "PATH", false, [](D& d, S& rest, S& error) { return d.expect_shown(false, rest, error); },
       "a view is hidden or missing"},
      {"expect text", "PATH TEXT", false,
       [](D& d, S& rest, S& error) {
         const S path = next_word(rest);
         View* v = d.find(path, error);
         if (!v) return false;
         // The comparison is exact, including case. With no TEXT given, rest is empty and the
         // check asks for a view that shows nothing.
         const S t = shown_text(*v);
         if (t != rest) {
           error = in_quotes(path) + " shows " + in_quotes(t) + ", not " + in_quotes(rest);
           return false;
         }
         return true;
       },
       "the text a view shows (label, input or dropdown)"},
      {"expect count", "PATH N", false,
       [](D& d, S& rest, S& error) {
         const S path = next_word(rest);
         int n = -1;
         const auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
         // The number must fill the whole rest, so "3x" and "3 4" are refused, as are negative
         // counts.
         if (path.empty() || ec != std::errc() || p != rest.data() + rest.size() || n < 0) {
           error = "usage: expect count PATH N";
           return false;
         }
         View* v = d.find(path, error);
         if (!v) return false;
         int active = 0;
         // Looks at direct children and at their own active flag, not at whether the parent is
         // itself shown.
         for (const auto& c : v->children()) active += c->active() ? 1 : 0;
         if (active != n) {
           error = in_quotes(path) + " has " + std::to_string(active) + " active children, not " + std::to_string(n);
           return false;
         }
         return true;
       },
       "the number of active children of a view"},
      {"expect parent", "PATH NAME", false,
       [](D& d, S& rest, S& error) {
         const S path = next_word(rest);
         if (path.empty() || rest.empty()) {
           error = "usage: expect parent PATH NAME";
           return false;
         }
         View* v = d.find(path, error);
         if (!v) return false;
         // A root view reads "(none)", which makes being a root something a script can check.
         const S parent = v->parent() ? v->parent()->name : S("(none)");
         if (parent != rest) {
           error = "the parent of " + in_quotes(path) + " is " + in_quotes(parent) + ", not " + in_quotes(rest);
           return false;
         }
         return true;
       },
       "the name of a view's parent (`(none)` for a root)"},
      {"expect world", "NAME X Y Z TOL", false, [](D& d, S& rest, S& error) { return d.expect_world(rest, error); },
       "a 3D world object's position in world units, within TOL (straight-line distance)"},
      {"expect position", "PATH X Y TOL", false,
       [](D& d, S& rest, S& error) {
         const S path = next_word(rest);
         std::vector<float> n;
         if (path.empty() || !numbers(rest, n, 3) || n[2] < 0) {
           error = "usage: expect position PATH X Y TOL";
           return false;
         }
         View* v = d.find(path, error);
         if (!v) return false;
         // Earlier lines may have changed sizes or positions since the last layout, and the
         // position is read straight from it.
         d.engine_.layout();
         const Vec2 at = v->screen_position();
         // Each axis is checked by itself, unlike the straight-line distance of expect world. With
         // 100 200 5, a view at (104, 196) passes although it is more than 5 pixels away.
         if (std::fabs(at.x - n[0]) > n[2] || std::fabs(at.y - n[1]) > n[2]) {
           error = in_quotes(path) + " is at (" + pixels(at.x) + ", " + pixels(at.y) + "), not within " + pixels(n[2]) +
                   " px of (" + pixels(n[0]) + ", " + pixels(n[1]) + ")";
           return false;
         }
         return true;
       },
       "the view's position (its pivot) in screen pixels, origin bottom left, each axis within TOL"},
      {"expect log", "TEXT", false,
       [](D& d, S& rest, S& error) {
         if (!d.log_.contains(rest)) {
           error = "no log line contains " + in_quotes(rest);
           return false;
         }
         return true;
       },
       "some log line contains TEXT"},
      {"expect state", "FIELD VALUE", false,
       [](D& d, S& rest, S& error) {
         const S field = next_word(rest);
         if (!d.state_) {
           error = "no app state to read";
           return false;
         }
         // An empty result means the field does not exist, which is reported apart from a wrong
         // value.
         auto v = d.state_(field);
         if (!v) {
           error = "the app state has no field " + in_quotes(field);
           return false;
         }
         // Values are compared as text, so a number has to be written the way the state reader
         // formats it.
         if (*v != rest) {
           error = "the app state's " + field + " is " + *v + ", not " + rest;
           return false;
         }
         return true;
       },
       "a field of the app state (`email`, `ww_feitas`, `users[0]` …; absent texts read `null`)"},
      {"expect file", "PATTERN", false, [](D& d, S& rest, S& error) { return d.expect_files(true, rest, error); },
       "some file in the data folder matches; `*` stands for any run of characters within a name (`My_img_*.png`, "
       "`fotos/*_GD.jpg`)"},
      {"expect nofile", "PATTERN", false, [](D& d, S& rest, S& error) { return d.expect_files(false, rest, error); },
       "no file in the data folder matches"},
      {"picker", "FILE", false,
       [](D& d, S& rest, S& error) {
         if (rest.empty()) {
           // Goes through answer_picker even for this usage error, so a run with no open picker is
           // told about that first.
           return d.answer_picker(error, [&](ScriptedImagePicker&) {
             error = "usage: picker FILE | picker cancel | picker error TEXT";
             return false;
           });
         }
         return d.answer_picker(error, [&](ScriptedImagePicker& picker) {
           std::error_code ec;
           if (!std::filesystem::is_regular_file(rest, ec) && std::filesystem::path(rest).is_relative() &&
               !d.script_dir_.empty() && std::filesystem::is_regular_file(d.script_dir_ + "/" + rest, ec))
             rest = d.script_dir_ + "/" + rest;
           // Tested again after the fallback, since the path may now point beside the script. The
           // picker is not touched for a file that is missing.
           if (!std::filesystem::is_regular_file(rest, ec)) {
             error = "no file \"" + rest + "\" to pick";
             return false;
           }
           picker.pick(rest);  // orientation from the file's EXIF
           return true;
         });
       },
       "answers the open image picker with FILE (orientation from its EXIF; a relative FILE is also looked for beside "
       "the script)"},
      {"picker cancel", "", false,
       [](D& d, S&, S& error) {
         return d.answer_picker(error, [](ScriptedImagePicker& picker) {
           picker.cancel();
           return true;
         });
       },
       "the open image picker is cancelled"},
      {"picker error", "TEXT", false,
       [](D& d, S& rest, S& error) {
         return d.answer_picker(error, [&](ScriptedImagePicker& picker) {
           picker.fail(rest);
           return true;
         });
       },
       "the open image picker reports TEXT"},
      {"gallery", "deny|grant|ask", false, [](D& d, S& rest, S& error) { return d.gallery_command(rest, error); },
       "the gallery's answer to the permission check: denied, granted, or should ask (the student is then asked and "
       "allows it)"},
      {"mic none", "", false,
       [](D& d, S&, S& error) {
         SignalMicrophone* mic = d.scripted_mic(error);
         if (mic) mic->set_none(true);
         // scripted_mic has already filled in the error when there is no such microphone.
         return mic != nullptr;
       },
       "there is no microphone from now on"},
      {"mic", "FILE", false, [](D& d, S& rest, S& error) { return d.mic_command(rest, error); },
       "the microphone hears the WAV FILE (any rate, mono or stereo; a relative FILE is also looked for beside the "
       "script) from now on, then silence"},
      {"mic tone", "", false,
       [](D& d, S&, S& error) {
         SignalMicrophone* mic = d.scripted_mic(error);
         if (mic) {
           // Undoes an earlier "mic none", which would otherwise still be in force.
           mic->set_none(false);
           mic->set_tone();
         }
         return mic != nullptr;
       },
       "the microphone hears the 440 Hz tone again"},
      {"wait listening", "", false,
       [](D& d, S&, S& error) {
         // The speaking practice has decided (real time: the recogniser runs on its own thread).
         Scene* s = d.engine_.scene();
         practice* p = s ? s->find_component_of<practice>() : nullptr;
         if (!p) {
           error = "no speaking practice in scene " + (s ? s->name() : S("(none)"));
           return false;
         }
         // Real time is what counts here, because the recogniser does not follow the driver's
         // frame clock.
         const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         while (p->deciding_or_listening()) {
           if (std::chrono::steady_clock::now() > deadline) {
             error = "the speaking practice is still " + p->state + " after 10 s";
             return false;
           }
           d.frames(1);
           // While deciding, the thread pauses to give the recogniser time. In the other waiting
           // state the frames run without a pause.
           if (p->state == "deciding") std::this_thread::sleep_for(std::chrono::milliseconds(1));
         }
         d.frames(1);
         return true;
       },
       "until the speaking practice has decided (real time, at most 10 s)"},
      {"expect playing", "NAME", false, [](D& d, S& rest, S& error) { return d.expect_playing(rest, error); },
       "a sound whose name contains NAME was started since the last such check"},
      {"wait tracking", "", false,
       [](D& d, S&, S& error) {
         // The AR view has searched the newest camera frame (real time, at most 10 s).
         Scene* s = d.engine_.scene();
         ARTracker* t = s ? s->find_component_of<ARTracker>() : nullptr;
         if (!t) {
           error = "no AR view in scene " + (s ? s->name() : S("(none)"));
           return false;
         }
         d.frames(1);
         // Blocks for up to 10 s of real time with no frames running meanwhile.
         if (!t->caught_up(10)) {
           error = "the AR view is still searching after 10 s";
           return false;
         }
         d.frames(1);  // the result is taken on the main thread
         return true;
       },
       "until the AR view has searched the newest camera frame for the printed picture (real time, at most 10 s)"},
      {"expect tracked", "yes|no", false,
       [](D& d, S& rest, S& error) {
         Scene* s = d.engine_.scene();
         ARTracker* t = s ? s->find_component_of<ARTracker>() : nullptr;
         if (!t) {
           error = "no AR view in scene " + (s ? s->name() : S("(none)"));
           return false;
         }
         // Checked before the comparison, so that a misspelt word is an error and does not count
         // as "no".
         if (rest != "yes" && rest != "no") {
           error = "usage: expect tracked yes|no";
           return false;
         }
         if (t->seen_in_latest() != (rest == "yes")) {
           error = S("the AR view ") + (t->seen_in_latest() ? "sees" : "does not see") + " the printed picture";
           return false;
         }
         return true;
       },
       "the AR view sees the printed picture in the latest frame it searched"},
      // A form that fits no row above.
      {"expect", "", false,
       [](D&, S&, S& error) {
         // Reached when run_line finds no two-word row that fits, as in "expect" alone or "expect
         // colour". The empty help text keeps this row out of the printed list.
         error = "expect what? (scene, visible, hidden, text, count, parent, position, log, state, file, nofile, "
                 "playing, tracked)";
         return false;
       },
       ""},
  };
  return table;
}

std::string HeadlessDriver::commands_help() {
  std::string out = "Script commands:\n";
  for (const auto& c : commands()) {
    if (c.help.empty()) continue;
    std::string usage = "  " + std::string(c.name) + (c.args.empty() ? "" : " " + std::string(c.args));
    // Pads the usage so the help texts line up in column 32. "  tap PATH" has 10 characters and
    // gets 22 blanks; a usage of 32 or more gets a single one.
    usage.resize(std::max<size_t>(usage.size() + 1, 32), ' ');
    out += usage + std::string(c.help) + "\n";
  }
  return out;
}

// Hidden and missing count alike for "expect hidden". For "expect visible" both are failures, and
// the message tells which one it was.
bool HeadlessDriver::expect_shown(bool want_shown, const std::string& path, std::string& error) {
  std::string ignored;
  // Without a scene the view counts as missing, and the lookup is not tried.
  View* v = engine_.scene() ? find(path, ignored) : nullptr;
  const bool is_shown = v && v->active_in_hierarchy();
  if (want_shown && !is_shown) {
    error = in_quotes(path) + " is " + (v ? "hidden" : "missing");
    return false;
  }
  if (!want_shown && is_shown) {
    error = in_quotes(path) + " is shown";
    return false;
  }
  return true;
}

bool HeadlessDriver::expect_files(bool want_some, const std::string& rest, std::string& error) {
  // Names inside the data folder; '*' stands for any run of characters within a name.
  const std::string what = want_some ? "file" : "nofile";
  bool inside = !rest.empty() && rest.front() != '/' && rest.back() != '/';
  std::istringstream parts(rest);
  for (std::string part; inside && std::getline(parts, part, '/');) inside = !part.empty() && part != "." && part != "..";
  if (!inside) {
    error = "expect " + what + " takes a file name (or pattern) inside the data folder";
    return false;
  }
  const auto found = matching_files(data_dir_, rest);
  if (want_some && found.empty()) error = "no file " + in_quotes(rest) + " in the data folder";
  if (!want_some && !found.empty()) error = "the data folder holds " + in_quotes(found.front());
  // Relies on error being empty on entry; run_text passes a fresh string for each line.
  return error.empty();
}
// The gallery's answer to the next permission check and request.
bool HeadlessDriver::gallery_command(const std::string& rest, std::string& error) {
  // The cast fails when the run uses another kind of gallery, and there is then no answer to set.
  auto* gallery = dynamic_cast<ScriptedGallery*>(&engine_.services().gallery.get());
  if (!gallery) {
    error = "this run has no scripted gallery";
    return false;
  }
  // "ask": the check says should ask, and the student then allows it.
  gallery->on_request.reset();
  // With on_request cleared above, an earlier "ask" does not carry over into "deny" or "grant".
  if (rest == "deny") {
    gallery->answer = Gallery::Permission::denied;
  } else if (rest == "grant") {
    gallery->answer = Gallery::Permission::granted;
  } else if (rest == "ask") {
    gallery->answer = Gallery::Permission::should_ask;
    gallery->on_request = Gallery::Permission::granted;
  } else {
    error = "usage: gallery deny | gallery grant | gallery ask";
    return false;
  }
  return true;
}

// Shared by the three picker commands: makes sure that a scripted picker is there and open, lets
// the callback answer it, then runs a frame so that the app can take the answer. If the callback
// returns false, no frame runs.
bool HeadlessDriver::answer_picker(std::string& error, const std::function<bool(ScriptedImagePicker&)>& answer) {
  auto* picker = dynamic_cast<ScriptedImagePicker*>(&engine_.services().picker.get());
  if (!picker) {
    error = "this run has no scripted image picker";
    return false;
  }
  if (!picker->is_open()) {
    error = "no image picker is open";
    return false;
  }
  // The answer may lead to another scene, so the current one is noted before the callback runs.
  const Scene* before = engine_.scene();
  if (!answer(*picker)) return false;
  frames(1);
  settle(before);
  return true;
}

// Returns null with a message when the microphone is not a scripted one. The mic commands pass
// that result on as their failure.
SignalMicrophone* HeadlessDriver::scripted_mic(std::string& error) {
  auto* mic = dynamic_cast<SignalMicrophone*>(&engine_.services().microphone.get());
  if (!mic) error = "this run records from a real microphone";
  return mic;
}

bool HeadlessDriver::mic_command(const std::string& rest, std::string& error) {
  if (rest.empty()) {
    error = "usage: mic none | mic tone | mic FILE";
    return false;
  }
  SignalMicrophone* mic = scripted_mic(error);
  if (!mic) return false;
  // A WAV file the microphone hears from now on, then silence.
  std::string path = rest;
  std::error_code ec;
  // The path as given, relative to the working directory, comes first; the script's folder is
  // tried when no file is found there.
  if (!std::filesystem::is_regular_file(path, ec) && std::filesystem::path(path).is_relative() && !script_dir_.empty() &&
      std::filesystem::is_regular_file(script_dir_ + "/" + path, ec))
    path = script_dir_ + "/" + path;
  auto clip = read_wav(path, &error);
  if (!clip) return false;
  // The microphone is changed after the file has been read, so a WAV that cannot be read leaves it
  // as it was.
  mic->set_none(false);
  mic->set_clip(std::move(*clip));
  return true;
}

bool HeadlessDriver::expect_playing(const std::string& name, std::string& error) {
  auto* sound = dynamic_cast<RecordingSound*>(&engine_.services().sound.get());
  if (!sound) {
    error = "this run plays sound for real; nothing is recorded to check";
    return false;
  }
  // Takes the whole list, not just the match. If two sounds started since the last check, asking
  // for one uses up the other as well.
  const auto started = sound->take_played();
  for (const auto& s : started)
    if (s.find(name) != std::string::npos) return true;
  // Names the most recently started sound as a hint, or none if the list was empty.
  error = "no sound with \"" + name + "\" in its name was started since the last check" +
          (started.empty() ? std::string() : " (started: " + started.back() + ")");
  return false;
}

// Runs the lines in order and stops at the first failure, whose message reads like "name:3: tap
// menu: reason". Line numbers start at 1 and include blank lines and comments, which also count as
// lines run.
ScriptOutcome HeadlessDriver::run_text(const std::string& text, const std::string& name) {
  ScriptOutcome out;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::string error;
    if (!run_line(line, error)) {
      out.ok = false;
      out.line = n;
      out.message = name + ":" + std::to_string(n) + ": " + trim(line) + ": " + error;
      break;
    }
    ++out.lines_run;
  }
  // This is the driver's running total, so a second script on the same driver includes the shots
  // of the first.
  out.shots = shots_;
  return out;
}

ScriptOutcome HeadlessDriver::run_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    ScriptOutcome out;
    out.ok = false;
    out.message = path + ": cannot open the script";
    return out;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // Set before the lines run, because picker and mic look for relative files here. A script given
  // by its bare name has an empty parent folder, and those commands then skip the fallback.
  script_dir_ = std::filesystem::path(path).parent_path().string();
  return run_text(ss.str(), path);
}

}  // namespace quillo
