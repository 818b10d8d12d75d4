#pragma once
// The headless driver: a small line-based script of taps, typing, waits, screenshots and
// expectations, run against the engine with a fixed frame step.

#include <functional>
#include <optional>
#include <string>

#include "platform/scene/geometry.h"

namespace quillo {

class Engine;
class MemoryLog;
class View;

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
  // One command; false with `error` when it fails.
  bool run_line(const std::string& line, std::string& error);
  void frames(int n);

 private:
  View* find(const std::string& path, std::string& error) const;
  bool tap(View& v, std::string& error);
  void settle(const class Scene* before);

  Engine& engine_;
  const MemoryLog& log_;
  double step_;
  std::string out_;
  Screenshot shot_;
  StateReader state_;
  std::string data_dir_;
  int shots_ = 0;
  std::optional<Vec2> finger_;  // where a `press` holds the pointer down
};

}  // namespace quillo
