#pragma once
// The lesson screen with its real document, the record service and the doubles; frames stepped
// by hand.

#include <string>

#include "platform/files/files.h"

#include "activities/CriaImagens.h"
#include "startup/screen_fixture.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"
#include "window_world/windowtotheworld.h"

namespace quillo::testing {

struct Lesson : ScreenFixture {
  explicit Lesson(Vec2 screen = {1080, 1920}) : ScreenFixture(screen, {"windowtotheworld", "menu"}) {
    // Sounds the build makes (the success chime) are in the build's assets, not the source's.
    sound.set_files(&built);
    video.add_clip("intro_2", {.length = 18});
    video.add_clip("activity_1", {.length = 32});
    DataModel::instance().email = std::string("ana.souza@quillo.test");
  }
  void start() {
    open("windowtotheworld");
    frames(1);
  }
  Files built{data.path(), std::string(QUILLO_BINARY_DIR) + "/assets"};
  windowtotheworld& ww() { return component<windowtotheworld>(); }
  FunctionsClass& functions() { return component<FunctionsClass>(); }
  CriaImagens& game() { return component<CriaImagens>(); }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  void tap(const std::string& path) { run("tap " + path); }
  // Whether the panel's own flag is on (the view may sit under a hidden panel).
  bool on(const std::string& path) { return view(path).active(); }
  DataModel& m() { return DataModel::instance(); }
  // A switch's on mark, set directly: the check reads only that.
  void set_switch(int n, bool value) {
    View* s = scene().find_by_name("Myswitch" + std::to_string(n));
    if (!s) throw std::runtime_error("no switch " + std::to_string(n));
    s->child(1)->set_active(value);
  }
};

}  // namespace quillo::testing
