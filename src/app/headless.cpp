#include "app/headless.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/headless_commands.h"
#include "app/view_query.h"
#include "platform/files/files.h"
#include "platform/http/http_client.h"
#include "platform/scene/engine.h"

namespace quillo {

using namespace headless;

HeadlessDriver::HeadlessDriver(Engine& engine, const MemoryLog& log, double frame_step, std::string out_dir,
                               Screenshot shot, StateReader state)
    : engine_(engine), log_(log), step_(frame_step), out_(std::move(out_dir)), shot_(std::move(shot)),
      state_(std::move(state)) {
  data_dir_ = engine.services().files->data_dir();
}

void HeadlessDriver::frames(int n) {
  for (int k = 0; k < n; ++k) {
    const Scene* before = engine_.scene();
    const auto t0 = std::chrono::steady_clock::now();
    engine_.frame(static_cast<float>(step_));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (after_frame) after_frame(ms, engine_.scene() != before);
  }
}

void HeadlessDriver::settle(const Scene* before) {
  // A new scene starts its components in the frame after it opened: let that frame run, so
  // the next line sees the screen as a student would.
  if (engine_.scene() != before) frames(1);
}

View* HeadlessDriver::find(const std::string& path, std::string& error) const { return find_view(engine_, path, error); }

View* HeadlessDriver::shown(const std::string& path, std::string& error) const {
  View* v = find(path, error);
  if (v && !v->active_in_hierarchy()) {
    error = in_quotes(path) + " is not shown";
    return nullptr;
  }
  return v;
}

bool HeadlessDriver::run_line(const std::string& raw, std::string& error) {
  std::string rest = trim(raw);
  if (rest.empty() || rest[0] == '#') return true;
  const std::string cmd = next_word(rest);
  // A form of two words ("wait network") wins over the word alone; one without arguments
  // only when nothing follows it.
  std::string after = rest;
  const std::string form = next_word(after);
  const ScriptCommand* found = nullptr;
  for (const auto& c : commands()) {
    const size_t sp = c.name.find(' ');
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
  if (finger_down_ && found->pointer) {
    error = "the finger is still down (release first)";
    return false;
  }
  return found->run(*this, rest, error);
}

std::span<const ScriptCommand> HeadlessDriver::commands() {
  using C = Commands;
  // The README's table of the driver's commands lists these rows, in this order. The handlers
  // are in headless_commands.h by group.
  static const ScriptCommand table[] = {
      {"tap", "PATH", true, &C::tap,
       "taps the centre of a view, as a finger would (fails if something covers it); a view out of sight inside a "
       "scroll view is first scrolled into view; a 3D world object is tapped where the main camera shows its centre "
       "(fails if another collision shape is in front or it has none)"},
      {"press", "PATH", true, &C::press,
       "puts the finger down on the centre of a view (or of a world object)"},
      {"move", "DX DY", false, &C::move,
       "moves the finger that is down by DX, DY screen pixels (y up), in one frame"},
      {"release", "", false, &C::release,
       "lifts the finger where it is"},
      {"drag", "PATH DX DY", true, &C::drag,
       "finger down on a view (or a world object), moved DX, DY screen pixels (y up) over 10 frames, then up"},
      {"drop", "PATH TARGET", true, &C::drop,
       "finger down on a view, moved onto the centre of TARGET over 10 frames, then up"},
      {"type", "PATH TEXT", true, &C::type,
       "focuses a text input, types TEXT (after what it holds), presses Enter (which sends a form whose input has a "
       "`submit` binding)"},
      {"clear", "PATH", true, &C::clear,
       "focuses a text input and deletes what it holds"},
      {"pick", "PATH INDEX", true, &C::pick,
       "picks entry INDEX of a dropdown list (and closes the list)"},
      {"back", "", false, &C::back,
       "the device's back key"},
      {"wait", "SECONDS", false, &C::wait,
       "lets time pass (frame time, not real time)"},
      {"frames", "N", false, &C::frames,
       "lets N frames pass (frame time, not real time)"},
      {"wait network", "", false, &C::wait_network,
       "runs frames until no request is out (real time, at most 30 s)"},
      {"shot", "NAME", false, &C::shot,
       "writes `DIR/NAME.png`"},
      {"expect scene", "NAME", false, &C::expect_scene,
       "the active scene"},
      {"expect visible", "PATH", false, &C::expect_visible,
       "a view is shown"},
      {"expect hidden", "PATH", false, &C::expect_hidden,
       "a view is hidden or missing"},
      {"expect text", "PATH TEXT", false, &C::expect_text,
       "the text a view shows (label, input or dropdown)"},
      {"expect count", "PATH N", false, &C::expect_count,
       "the number of active children of a view"},
      {"expect parent", "PATH NAME", false, &C::expect_parent,
       "the name of a view's parent (`(none)` for a root)"},
      {"expect world", "NAME X Y Z TOL", false, &C::expect_world,
       "a 3D world object's position in world units, within TOL (straight-line distance)"},
      {"expect position", "PATH X Y TOL", false, &C::expect_position,
       "the view's position (its pivot) in screen pixels, origin bottom left, each axis within TOL"},
      {"expect log", "TEXT", false, &C::expect_log,
       "some log line contains TEXT"},
      {"expect state", "FIELD VALUE", false, &C::expect_state,
       "a field of the app state (`email`, `ww_feitas`, `users[0]` …; absent texts read `null`)"},
      {"expect file", "PATTERN", false, &C::expect_file,
       "some file in the data folder matches; `*` stands for any run of characters within a name (`My_img_*.png`, "
       "`fotos/*_GD.jpg`)"},
      {"expect nofile", "PATTERN", false, &C::expect_nofile,
       "no file in the data folder matches"},
      {"picker", "FILE", false, &C::picker,
       "answers the open image picker with FILE (orientation from its EXIF; a relative FILE is also looked for beside "
       "the script)"},
      {"picker cancel", "", false, &C::picker_cancel,
       "the open image picker is cancelled"},
      {"picker error", "TEXT", false, &C::picker_error,
       "the open image picker reports TEXT"},
      {"gallery", "deny|grant|ask", false, &C::gallery,
       "the gallery's answer to the permission check: denied, granted, or should ask (the student is then asked and "
       "allows it)"},
      {"mic none", "", false, &C::mic_none,
       "there is no microphone from now on"},
      {"mic", "FILE", false, &C::mic,
       "the microphone hears the WAV FILE (any rate, mono or stereo; a relative FILE is also looked for beside the "
       "script) from now on, then silence"},
      {"mic tone", "", false, &C::mic_tone,
       "the microphone hears the 440 Hz tone again"},
      {"wait listening", "", false, &C::wait_listening,
       "until the speaking practice has decided (real time, at most 10 s)"},
      {"expect playing", "NAME", false, &C::expect_playing,
       "a sound whose name contains NAME was started since the last such check"},
      {"wait tracking", "", false, &C::wait_tracking,
       "until the AR view has searched the newest camera frame for the printed picture (real time, at most 10 s)"},
      {"expect tracked", "yes|no", false, &C::expect_tracked,
       "the AR view sees the printed picture in the latest frame it searched"},
      // A form that fits no row above.
      {"expect", "", false, &C::expect_what,
       ""},
  };
  return table;
}

std::string HeadlessDriver::commands_help() {
  std::string out = "Script commands:\n";
  for (const auto& c : commands()) {
    if (c.help.empty()) continue;
    std::string usage = "  " + std::string(c.name) + (c.args.empty() ? "" : " " + std::string(c.args));
    usage.resize(std::max<size_t>(usage.size() + 1, 32), ' ');
    out += usage + std::string(c.help) + "\n";
  }
  return out;
}

bool HeadlessDriver::Commands::wait(HeadlessDriver& d, std::string& rest, std::string& error) {
  double s = 0;
  try {
    s = std::stod(rest);
  } catch (...) {
    error = "usage: wait SECONDS";
    return false;
  }
  d.frames(static_cast<int>(std::ceil(s / d.step_ - 1e-9)));
  return true;
}

bool HeadlessDriver::Commands::frames(HeadlessDriver& d, std::string& rest, std::string& error) {
  int n = 0;
  try {
    n = std::stoi(rest);
  } catch (...) {
    error = "usage: frames N";
    return false;
  }
  d.frames(n);
  return true;
}

bool HeadlessDriver::Commands::wait_network(HeadlessDriver& d, std::string&, std::string& error) {
  // Requests take real time while frames take none: run frames until none is out.
  HttpClient* http = &d.engine_.services().http.get();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (http && http->pending() > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      error = "requests still out after 30 s";
      return false;
    }
    d.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  d.frames(2);  // the steps that waited for them resume
  return true;
}

bool HeadlessDriver::Commands::shot(HeadlessDriver& d, std::string& rest, std::string& error) {
  if (rest.empty() || rest.find('/') != S::npos || rest.find("..") != S::npos) {
    error = "usage: shot NAME (a plain file name)";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(d.out_, ec);
  const S path = d.out_ + "/" + rest + ".png";
  if (!d.shot_) {
    error = "no renderer to take screenshots with";
    return false;
  }
  if (!d.shot_(path, error)) return false;
  ++d.shots_;
  return true;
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
  script_dir_ = std::filesystem::path(path).parent_path().string();
  return run_text(ss.str(), path);
}

}  // namespace quillo
