/*
 * Builds a temporary assets folder and an engine over it, so that a test can open the vocabulary
 * scenes and tap through them. VocabAssets fills the folder and copies the scene table;
 * VocabFixture hands both to EngineFixture, then makes an Engine that uses the scripted device.
 * Tests move on through open(), board() and tap(), which step a frame after acting. DataModel is
 * shared state, reset for each fixture.
 */
#pragma once
// Scene tests of My Vocabulary: the real menu and board documents, a packaged-assets folder made
// from the small category fixture, stand-ins for every other scene, and the service doubles.

#include <deque>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/register_all.h"
#include "app/scene_table.h"
#include "state/DataModel.h"
#include "support/fixture.h"
#include "vocabulary/classroomObjs.h"
#include "vocabulary/vocabulary.h"

namespace quillo::testing {

inline std::string vocab_data(const std::string& name) { return std::string(QUILLO_TEST_DATA) + "/vocabulary/" + name; }

// assets/: the real scene documents beside the fixture's MyData.json, fotos/, icones/, audio/.
struct VocabAssets {
  VocabAssets() {
    namespace fs = std::filesystem;
    const fs::path root = dir.path();
    // Made first, because the copies below do not create missing parent folders.
    fs::create_directories(root / "assets" / "scenes");
    for (const char* sub : {"fotos", "icones", "audio"})
      fs::copy(vocab_data(sub), root / "assets" / sub, fs::copy_options::recursive);
    fs::copy_file(vocab_data("MyData.json"), root / "assets" / "MyData.json");
    fs::copy(source_assets() + "/scenes/pieces", root / "assets" / "scenes" / "pieces", fs::copy_options::recursive);
    for (auto& e : scene_table()) {
      const fs::path target = root / "assets" / e.document;
      if (e.name == "myvocabulary" || e.name == "classroomObjects") {
        fs::copy_file(source_assets() + "/" + e.document, target);
      } else {
        // The stub keeps the table's name and build index but has just an empty canvas.
        std::ofstream(target) << R"({ "scene": ")" << e.name << R"(", "build_index": )" << e.build_index
                              << R"(, "views": [ { "name": "Canvas", "canvas": true } ] })";
      }
    }
    table = scene_table();
  }
  std::string assets() const { return dir.path() + "/assets"; }
  TempDir dir;
  std::vector<SceneEntry> table;
};

// The fixed device, with pseudo-random numbers given by the test first.
struct ScriptedDevice : FixedDevice {
  std::deque<int> numbers;
  // Scripted numbers are returned as they are, without a check against lo and hi. Once they run
  // out, FixedDevice answers.
  int random_int(int lo, int hi) override {
    if (numbers.empty()) return FixedDevice::random_int(lo, hi);
    const int n = numbers.front();
    numbers.pop_front();
    return n;
  }
};

// VocabAssets must stay the first base: EngineFixture's constructor needs its folder and table,
// and bases are built in this order.
class VocabFixture : private VocabAssets, public EngineFixture {
 public:
  explicit VocabFixture(Vec2 screen = {1080, 1920})
      : VocabAssets(), EngineFixture(VocabAssets::table, screen, VocabAssets::assets()) {
    // scripted is a member, so it exists only after both bases are built. The device is therefore
    // set here, before the new Engine is made from services.
    services.device = &scripted;
    engine = std::make_unique<Engine>(services, registry, VocabAssets::table, screen, app_engine_config());
    // Clears what an earlier test left behind; it must come before the email is set.
    DataModel::reset();
    DataModel::instance().email = std::string("ana@quillo.test");
    register_all(registry);
  }
  using VocabAssets::assets;
  ScriptedDevice scripted;

  void open(const std::string& name) {
    if (!engine->open_now(name)) throw std::runtime_error(engine->last_error());
    frames(1);
  }
  // The board of category c, as the menu opens it.
  classroomObjs& board(int c) {
    open("myvocabulary");
    DataModel::instance().id_list = c;
    open("classroomObjects");
    return component<classroomObjs>();
  }
  std::string scene_name() const { return engine->scene() ? engine->scene()->name() : std::string(); }
  template <class T>
  T& component() {
    T* c = scene().find_component_of<T>();
    if (!c) throw std::runtime_error("no such component in scene " + scene_name());
    return *c;
  }
  void tap(View* v) {
    if (!v) throw std::runtime_error("tap on a missing view");
    // Brings positions up to date before the bounds are read. Bounds at 100, 200 sized 80 by 40
    // are tapped at 140, 220.
    engine->layout();
    const Rect b = v->screen_bounds();
    const Vec2 at{b.x + b.w * 0.5f, b.y + b.h * 0.5f};
    engine->pointer_down(at);
    engine->pointer_up(at);
    frames(1);
  }
  void tap(const std::string& path) { tap(&view(path)); }
  bool data_file_exists(const std::string& name) const { return std::filesystem::exists(files.data_path(name)); }
};

}  // namespace quillo::testing
