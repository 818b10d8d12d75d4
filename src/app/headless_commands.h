#pragma once
// What the driver's command handlers share: the parsing of a command's words and the reading
// of views. The handlers live by group in headless_input.cpp, headless_expect.cpp,
// headless_devices.cpp and headless.cpp; the table naming them, with their help, in headless.cpp.

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless.h"
#include "platform/scene/view.h"

namespace quillo {

namespace headless {

inline std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Splits off the first word; the rest keeps its inner spaces.
inline std::string next_word(std::string& rest) {
  rest = trim(rest);
  const size_t sp = rest.find_first_of(" \t");
  std::string w = rest.substr(0, sp);
  rest = sp == std::string::npos ? std::string() : trim(rest.substr(sp));
  return w;
}

inline bool within(const View* v, const View* ancestor) {
  for (; v; v = v->parent())
    if (v == ancestor) return true;
  return false;
}

inline std::string shown_text(const View& v) {
  if (v.input) return v.input->text;
  if (v.dropdown) return v.dropdown->current_text();
  if (v.text) return v.text->text;
  return {};
}

inline Vec2 centre(const View& v) {
  const Rect b = v.screen_bounds();
  return {b.x + b.w * 0.5f, b.y + b.h * 0.5f};
}

inline std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

inline std::string pixels(float v) {
  std::ostringstream o;
  o << std::fixed << std::setprecision(1) << v;
  return o.str();
}

// Whole-word numbers of a command's arguments.
inline bool numbers(const std::string& text, std::vector<float>& out, size_t n) {
  std::istringstream in(text);
  out.assign(n, 0.f);
  for (auto& x : out)
    if (!(in >> x) || !std::isfinite(x)) return false;
  std::string extra;
  return !(in >> extra);
}

}  // namespace headless

struct HeadlessDriver::Commands {
  using D = HeadlessDriver;
  using S = std::string;
  // Each: the driver, the words after the command, and the error to fill when it fails.

  // The finger and the keyboard (headless_input.cpp).
  static bool tap(D& d, S& rest, S& error);
  static bool press(D& d, S& rest, S& error);
  static bool move(D& d, S& rest, S& error);
  static bool release(D& d, S& rest, S& error);
  static bool drag(D& d, S& rest, S& error);
  static bool drop(D& d, S& rest, S& error);
  static bool type(D& d, S& rest, S& error);
  static bool clear(D& d, S& rest, S& error);
  static bool pick(D& d, S& rest, S& error);
  static bool back(D& d, S& rest, S& error);

  // Time and shots (headless.cpp).
  static bool wait(D& d, S& rest, S& error);
  static bool frames(D& d, S& rest, S& error);
  static bool wait_network(D& d, S& rest, S& error);
  static bool shot(D& d, S& rest, S& error);

  // Expectations (headless_expect.cpp).
  static bool expect_scene(D& d, S& rest, S& error);
  static bool expect_visible(D& d, S& rest, S& error);
  static bool expect_hidden(D& d, S& rest, S& error);
  static bool expect_text(D& d, S& rest, S& error);
  static bool expect_count(D& d, S& rest, S& error);
  static bool expect_parent(D& d, S& rest, S& error);
  static bool expect_world(D& d, S& rest, S& error);
  static bool expect_position(D& d, S& rest, S& error);
  static bool expect_log(D& d, S& rest, S& error);
  static bool expect_state(D& d, S& rest, S& error);
  static bool expect_file(D& d, S& rest, S& error);
  static bool expect_nofile(D& d, S& rest, S& error);
  static bool expect_what(D& d, S& rest, S& error);

  // The picker, gallery, microphone and sound doubles, and the speaking practice and AR views
  // that use them (headless_devices.cpp).
  static bool picker(D& d, S& rest, S& error);
  static bool picker_cancel(D& d, S& rest, S& error);
  static bool picker_error(D& d, S& rest, S& error);
  static bool gallery(D& d, S& rest, S& error);
  static bool mic_none(D& d, S& rest, S& error);
  static bool mic(D& d, S& rest, S& error);
  static bool mic_tone(D& d, S& rest, S& error);
  static bool wait_listening(D& d, S& rest, S& error);
  static bool expect_playing(D& d, S& rest, S& error);
  static bool wait_tracking(D& d, S& rest, S& error);
  static bool expect_tracked(D& d, S& rest, S& error);
};

}  // namespace quillo
