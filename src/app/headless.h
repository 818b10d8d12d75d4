#pragma once
// The headless driver: a small line-based script of taps, typing, waits, screenshots and
// expectations, run against the engine with a fixed frame step.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/picture/picture.h"
#include "platform/scene/geometry.h"

namespace quillo {

class Engine;
class HeadlessDriver;
class MemoryLog;
class ScriptedImagePicker;
class SignalMicrophone;
class View;

// One row of the script's commands: what the help and the README list, and what runs it.
struct ScriptCommand {
  std::string_view name;  // a word, or a word and the form it takes ("wait network")
  std::string_view args;  // as the help shows them ("PATH DX DY"); none: the form takes nothing
  bool pointer;           // refused while the finger is down
  bool (*run)(HeadlessDriver&, std::string& rest, std::string& error);
  std::string_view help;  // none: the fallback for a form no row fits, not listed
};

struct ScriptOutcome {
  bool ok = true;
  int line = 0;          // the failing line, 1-based
  std::string message;   // "FILE:LINE: what failed"
  int lines_run = 0;
  int shots = 0;
};

class HeadlessDriver {
 public:
  using Screenshot = std::function<bool(const std::string& path, std::string& error)>;
  using StateReader = std::function<std::optional<std::string>(const std::string& field)>;

  HeadlessDriver(Engine& engine, const MemoryLog& log, double frame_step, std::string out_dir, Screenshot shot,
                 StateReader state = {});

  ScriptOutcome run_file(const std::string& path);
  ScriptOutcome run_text(const std::string& text, const std::string& name);
  // Every command a script may use, in the order the help lists them.
  static std::span<const ScriptCommand> commands();
  // "Script commands:" and a line for each listed command.
  static std::string commands_help();
  // One command; false with `error` when it fails.
  bool run_line(const std::string& line, std::string& error);
  void frames(int n);
  // Called after every frame the script runs, with how long the engine's update took and
  // whether the frame opened a scene (headless runs that draw each frame, as a device would).
  std::function<void(double update_ms, bool opened_scene)> after_frame;
  // When set, every tap compares the screen drawn before it with the one drawn after it (the
  // tap's frame, and the next when it opened a scene): a tap that changes nothing fails the
  // script. Returns the screen as drawn now, or nothing when it cannot be drawn.
  std::function<std::optional<Picture>()> check_taps;
  // A view by its path (app/view_query.h).
  View* find(const std::string& path, std::string& error) const;

 private:
  // The command handlers (headless_commands.h).
  struct Commands;
  friend struct Commands;

  View* shown(const std::string& path, std::string& error) const;
  bool tap(View& v, std::string& error);
  bool tap_now(View& v, std::string& error);
  // Scrolls the scroll views around a view until its centre shows, as a student would swipe.
  void reveal(View& v);
  // The finger down at `from`, moved to `to` over 10 frames, then up.
  void glide(Vec2 from, Vec2 to);
  bool expect_shown(bool want_shown, const std::string& path, std::string& error);
  bool expect_files(bool want_some, const std::string& rest, std::string& error);
  // World objects: addressed by name like views, pressed where the main camera shows them.
  bool world_point(const View& v, Vec2& at) const;
  bool tap_world(View& v, std::string& error);
  bool expect_world(std::string rest, std::string& error);
  void settle(const class Scene* before);
  // The image picker, microphone and sound doubles, for scripts that add a vocabulary item.
  bool answer_picker(std::string& error, const std::function<bool(ScriptedImagePicker&)>& answer);
  SignalMicrophone* scripted_mic(std::string& error);
  bool mic_command(const std::string& rest, std::string& error);
  bool gallery_command(const std::string& rest, std::string& error);
  bool expect_playing(const std::string& name, std::string& error);

  Engine& engine_;
  const MemoryLog& log_;
  double step_;
  std::string out_;
  Screenshot shot_;
  StateReader state_;
  std::string data_dir_;
  std::string script_dir_;  // relative picker files are also looked for beside the script
  int shots_ = 0;
  bool finger_down_ = false;  // between press and release
  Vec2 finger_;
};

}  // namespace quillo
