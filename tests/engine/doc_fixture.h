#pragma once
// A scene document written to a temporary file and opened in an engine over service doubles,
// with a finger that presses, moves and lifts over several frames.

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace quillo::testing {

struct DocScene {
  DocScene(const std::string& doc, const std::function<void(Registry&)>& types, Vec2 screen = {1080, 1920}) {
    const std::string path = dir.path() + "/a.json";
    std::ofstream(path) << doc;
    f = std::make_unique<EngineFixture>(std::vector<SceneEntry>{{"a", 0, path}}, screen);
    types(f->registry);
    opened = f->engine->open_now("a");
    if (opened) f->frames(1);
  }
  Engine& engine() { return *f->engine; }
  Scene& scene() { return f->scene(); }
  View& view(const std::string& path) { return f->view(path); }
  template <class T>
  T& component(const std::string& id) {
    auto* c = dynamic_cast<T*>(scene().find_component(id));
    if (!c) throw std::runtime_error("no component " + id);
    return *c;
  }
  static Vec2 centre(const View& v) {
    const Rect r = v.screen_bounds();
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
  void down(Vec2 at) {
    engine().pointer_down(at);
    f->frames(1);
  }
  void move(Vec2 at) {
    engine().pointer_move(at);
    f->frames(1);
  }
  void up(Vec2 at) {
    engine().pointer_up(at);
    f->frames(1);
  }
  void tap(const View& v) {
    down(centre(v));
    up(centre(v));
  }
  // Presses on `from`, moves by `by` in `steps` moves, and lifts there.
  Vec2 drag(Vec2 from, Vec2 by, int steps = 10) {
    down(from);
    Vec2 at = from;
    for (int k = 1; k <= steps; ++k) {
      at = from + by * (static_cast<float>(k) / static_cast<float>(steps));
      move(at);
    }
    up(at);
    return at;
  }

  TempDir dir;
  std::unique_ptr<EngineFixture> f;
  bool opened = false;
};

}  // namespace quillo::testing
