#pragma once
// Scene tests of the start-up, menu, settings and checkpoint screens: their real documents, the
// real scene table and registry, and a bare stand-in for every other scene, so a test sees which
// scene opened without depending on screens that other areas own.

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "app/register_all.h"
#include "app/scene_table.h"
#include "state/DataModel.h"
#include "support/fixture.h"

namespace quillo::testing {

inline const std::set<std::string> kOurScreens = {"intro", "menu", "settings", "checkpoints"};

// The scene table with stand-ins written into a folder of their own.
struct StandInScenes {
  explicit StandInScenes(const std::set<std::string>& real, bool back_key) : table(scene_table()) {
    for (auto& e : table) {
      if (real.count(e.name)) continue;
      e.document = dir.path() + "/" + e.name + ".json";
      std::ofstream(e.document) << R"({ "scene": ")" << e.name << R"(", "build_index": )" << e.build_index
                                << R"(, "views": [ { "name": "Canvas", "canvas": true } ])"
                                << (back_key ? R"(, "components": [ { "type": "SceneControl", "on": "Canvas" } ])" : "")
                                << " }";
    }
  }
  TempDir dir;
  std::vector<SceneEntry> table;
};

class ScreenFixture : private StandInScenes, public EngineFixture {
 public:
  explicit ScreenFixture(Vec2 screen = {1080, 1920}, const std::set<std::string>& real = kOurScreens,
                         bool back_key_on_stand_ins = false)
      : StandInScenes(real, back_key_on_stand_ins), EngineFixture(StandInScenes::table, screen) {
    DataModel::reset();
    register_all(registry);
  }

  void open(const std::string& name) {
    if (!engine->open_now(name)) throw std::runtime_error(engine->last_error());
  }
  std::string scene_name() const { return engine->scene() ? engine->scene()->name() : std::string(); }
  bool shown(const std::string& path) { return view(path).active_in_hierarchy(); }
  std::string text_of(const std::string& path) {
    View& v = view(path);
    return v.text ? v.text->text : std::string();
  }
  template <class T>
  T& component() {
    T* c = scene().find_component_of<T>();
    if (!c) throw std::runtime_error("no such component in scene " + scene_name());
    return *c;
  }

  // A file in the data folder, as the record service or other screens leave it.
  std::string put_data_file(const std::string& name, const std::string& content = "x") {
    const std::string p = files.data_path(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  bool data_file_exists(const std::string& name) const { return std::filesystem::exists(files.data_path(name)); }
  // Makes a stand-in scene fail to load, so the screen that opens it stays.
  void break_stand_in(const std::string& name) { std::filesystem::remove(dir.path() + "/" + name + ".json"); }

  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    for (const auto& e : analytics.events()) out.push_back(e.name);
    return out;
  }
};

}  // namespace quillo::testing
