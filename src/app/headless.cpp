#include "app/headless.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/files.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/scene/engine.h"
#include "platform/text/utf8.h"

namespace quillo {

namespace {
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Splits off the first word; the rest keeps its inner spaces.
std::string next_word(std::string& rest) {
  rest = trim(rest);
  const size_t sp = rest.find_first_of(" \t");
  std::string w = rest.substr(0, sp);
  rest = sp == std::string::npos ? std::string() : trim(rest.substr(sp));
  return w;
}

bool within(const View* v, const View* ancestor) {
  for (; v; v = v->parent())
    if (v == ancestor) return true;
  return false;
}

std::string shown_text(const View& v) {
  if (v.input) return v.input->text;
  if (v.dropdown) return v.dropdown->current_text();
  if (v.text) return v.text->text;
  return {};
}
}  // namespace

HeadlessDriver::HeadlessDriver(Engine& engine, const MemoryLog& log, double frame_step, std::string out_dir,
                               Screenshot shot, StateReader state)
    : engine_(engine), log_(log), step_(frame_step), out_(std::move(out_dir)), shot_(std::move(shot)),
      state_(std::move(state)) {
  data_dir_ = engine.services().files->data_dir();
}

void HeadlessDriver::frames(int n) {
  for (int k = 0; k < n; ++k) engine_.frame(static_cast<float>(step_));
}

void HeadlessDriver::settle(const Scene* before) {
  // A new scene starts its components in the frame after it opened: let that frame run, so
  // the next line sees the screen as a student would.
  if (engine_.scene() != before) frames(1);
}

View* HeadlessDriver::find(const std::string& path, std::string& error) const {
  Scene* s = engine_.scene();
  if (!s) {
    error = "no scene is open";
    return nullptr;
  }
  View* v = s->find(path);
  // A path may also start at any view found by its name ("user0/caption").
  if (!v) {
    const size_t slash = path.find('/');
    View* first = s->find_by_name(path.substr(0, slash));
    v = first && slash != std::string::npos ? first->find(path.substr(slash + 1)) : first;
  }
  if (!v) error = "no view \"" + path + "\" in scene " + s->name();
  return v;
}

bool HeadlessDriver::tap(View& v, std::string& error) {
  if (!v.active_in_hierarchy()) {
    error = "\"" + v.path() + "\" is not shown";
    return false;
  }
  engine_.layout();
  const Rect b = v.screen_bounds();
  const Vec2 at{b.x + b.w * 0.5f, b.y + b.h * 0.5f};
  View* hit = engine_.hit_test(at);
  // What a finger would touch there must be this view (or part of it).
  if (!hit || !(within(hit, &v) || within(&v, hit))) {
    error = "\"" + v.path() + "\" cannot be tapped: " + (hit ? "\"" + hit->path() + "\" covers it" : "nothing there takes a tap");
    return false;
  }
  const Scene* before = engine_.scene();
  engine_.pointer_down(at);
  engine_.pointer_up(at);
  frames(1);
  settle(before);
  return true;
}

bool HeadlessDriver::run_line(const std::string& raw, std::string& error) {
  std::string rest = trim(raw);
  if (rest.empty() || rest[0] == '#') return true;
  const std::string cmd = next_word(rest);
  if (cmd == "tap") {
    View* v = find(rest, error);
    return v && tap(*v, error);
  }
  if (cmd == "drag") {
    std::istringstream in(rest);
    std::string path;
    float dx = 0, dy = 0;
    if (!(in >> path >> dx >> dy)) {
      error = "usage: drag PATH DX DY";
      return false;
    }
    View* v = find(path, error);
    if (!v) return false;
    engine_.layout();
    const Rect b = v->screen_bounds();
    Vec2 at{b.x + b.w * 0.5f, b.y + b.h * 0.5f};
    engine_.pointer_down(at);
    frames(1);
    for (int k = 1; k <= 10; ++k) {
      engine_.pointer_move({at.x + dx * static_cast<float>(k) / 10.f, at.y + dy * static_cast<float>(k) / 10.f});
      frames(1);
    }
    engine_.pointer_up({at.x + dx, at.y + dy});
    frames(1);
    return true;
  }
  if (cmd == "press") {
    View* v = find(rest, error);
    if (!v) return false;
    if (finger_) {
      error = "the pointer is already pressed; release it first";
      return false;
    }
    engine_.layout();
    const Rect b = v->screen_bounds();
    finger_ = Vec2{b.x + b.w * 0.5f, b.y + b.h * 0.5f};
    engine_.pointer_down(*finger_);
    frames(1);
    return true;
  }
  if (cmd == "move") {
    std::istringstream in(rest);
    float dx = 0, dy = 0;
    if (!(in >> dx >> dy)) {
      error = "usage: move DX DY";
      return false;
    }
    if (!finger_) {
      error = "move needs a press first";
      return false;
    }
    finger_ = *finger_ + Vec2{dx, dy};
    engine_.pointer_move(*finger_);
    frames(1);
    return true;
  }
  if (cmd == "release") {
    if (!finger_) {
      error = "release needs a press first";
      return false;
    }
    const Scene* before = engine_.scene();
    engine_.pointer_up(*finger_);
    finger_.reset();
    frames(1);
    settle(before);
    return true;
  }
  if (cmd == "type") {
    const std::string path = next_word(rest);
    View* v = find(path, error);
    if (!v) return false;
    if (!v->input) {
      error = "\"" + path + "\" is not a text input";
      return false;
    }
    if (engine_.focused_input() != v && !tap(*v, error)) return false;
    engine_.type_text(rest);
    frames(1);
    engine_.push({InputEvent::Kind::enter, {}, {}});
    frames(1);
    return true;
  }
  if (cmd == "clear") {
    View* v = find(rest, error);
    if (!v) return false;
    if (!v->input) {
      error = "\"" + rest + "\" is not a text input";
      return false;
    }
    if (engine_.focused_input() != v && !tap(*v, error)) return false;
    for (size_t n = text::length(v->input->text); n > 0; --n) engine_.push({InputEvent::Kind::backspace, {}, {}});
    frames(1);
    return true;
  }
  if (cmd == "pick") {
    const std::string path = next_word(rest);
    View* v = find(path, error);
    if (!v) return false;
    if (!v->dropdown) {
      error = "\"" + path + "\" is not a dropdown list";
      return false;
    }
    if (!v->active_in_hierarchy()) {
      error = "\"" + path + "\" is not shown";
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
      error = "\"" + path + "\" has " + std::to_string(v->dropdown->options.size()) + " entries, no entry " + rest;
      return false;
    }
    const Scene* before = engine_.scene();
    engine_.pick(*v, index);
    frames(1);
    settle(before);
    return true;
  }
  if (cmd == "back") {
    const Scene* before = engine_.scene();
    engine_.press_back();
    frames(1);
    settle(before);
    return true;
  }
  if (cmd == "wait" && rest == "network") {
    // Requests take real time while frames take none: run frames until none is out.
    HttpClient* http = &engine_.services().http.get();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (http && http->pending() > 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        error = "requests still out after 30 s";
        return false;
      }
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    frames(2);  // the steps that waited for them resume
    return true;
  }
  if (cmd == "wait") {
    double s = 0;
    try {
      s = std::stod(rest);
    } catch (...) {
      error = "usage: wait SECONDS";
      return false;
    }
    frames(static_cast<int>(std::ceil(s / step_ - 1e-9)));
    return true;
  }
  if (cmd == "frames") {
    int n = 0;
    try {
      n = std::stoi(rest);
    } catch (...) {
      error = "usage: frames N";
      return false;
    }
    frames(n);
    return true;
  }
  if (cmd == "shot") {
    if (rest.empty() || rest.find('/') != std::string::npos || rest.find("..") != std::string::npos) {
      error = "usage: shot NAME (a plain file name)";
      return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(out_, ec);
    const std::string path = out_ + "/" + rest + ".png";
    if (!shot_) {
      error = "no renderer to take screenshots with";
      return false;
    }
    if (!shot_(path, error)) return false;
    ++shots_;
    return true;
  }
  if (cmd == "expect") {
    const std::string what = next_word(rest);
    Scene* s = engine_.scene();
    if (what == "scene") {
      const std::string now = s ? s->name() : std::string("(none)");
      if (now != rest) {
        error = "the active scene is \"" + now + "\", not \"" + rest + "\"";
        return false;
      }
      return true;
    }
    if (what == "visible" || what == "hidden") {
      std::string ignored;
      View* v = s ? find(rest, ignored) : nullptr;
      const bool shown = v && v->active_in_hierarchy();
      if (what == "visible" && !shown) {
        error = "\"" + rest + "\" is " + (v ? "hidden" : "missing");
        return false;
      }
      if (what == "hidden" && shown) {
        error = "\"" + rest + "\" is shown";
        return false;
      }
      return true;
    }
    if (what == "text") {
      const std::string path = next_word(rest);
      View* v = find(path, error);
      if (!v) return false;
      const std::string t = shown_text(*v);
      if (t != rest) {
        error = "\"" + path + "\" shows \"" + t + "\", not \"" + rest + "\"";
        return false;
      }
      return true;
    }
    if (what == "log") {
      if (!log_.contains(rest)) {
        error = "no log line contains \"" + rest + "\"";
        return false;
      }
      return true;
    }
    if (what == "state") {
      const std::string field = next_word(rest);
      if (!state_) {
        error = "no app state to read";
        return false;
      }
      auto v = state_(field);
      if (!v) {
        error = "the app state has no field \"" + field + "\"";
        return false;
      }
      if (*v != rest) {
        error = "the app state's " + field + " is " + *v + ", not " + rest;
        return false;
      }
      return true;
    }
    if (what == "file" || what == "nofile") {
      if (rest.find('/') != std::string::npos || rest.find("..") != std::string::npos) {
        error = "expect file takes a file name in the data folder";
        return false;
      }
      std::error_code ec;
      const bool there = std::filesystem::exists(data_dir_ + "/" + rest, ec);
      if (what == "file" && !there) error = "no file \"" + rest + "\" in the data folder";
      if (what == "nofile" && there) error = "the data folder holds \"" + rest + "\"";
      return error.empty();
    }
    error = "expect what? (scene, visible, hidden, text, log, state, file, nofile)";
    return false;
  }
  error = "unknown command \"" + cmd + "\"";
  return false;
}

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
  return run_text(ss.str(), path);
}

}  // namespace quillo
