#pragma once
// The account screens over the engine fixture: the app's own scene table and components, with the
// main menu replaced by an empty scene so these tests do not depend on it. The app state is reset
// around every test.

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/register_all.h"
#include "app/scene_table.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"
#include "state/record/PlayerData.h"
#include "state/record/nrbf.h"
#include "support/fixture.h"

namespace quillo::accounts_test {

inline std::vector<SceneEntry> table() {
  auto t = scene_table();
  for (auto& e : t)
    if (e.name == "menu") e.document = std::string(QUILLO_TEST_DATA) + "/accounts/menu.json";
  return t;
}

class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override { DataModel::reset(); }
  void TearDown() override {
    f.reset();
    DataModel::reset();
  }

  // Makes the engine; settings and scripted answers may be set before open().
  testing::EngineFixture& make(Vec2 screen = {1080, 1920}) {
    f = std::make_unique<testing::EngineFixture>(table(), screen);
    register_all(f->registry);
    return *f;
  }
  // Opens a scene and runs its first frame (Start and the document's start calls).
  void open(const std::string& scene) {
    if (!f) make();
    ASSERT_TRUE(f->engine->open_now(scene)) << f->engine->last_error();
    f->frames(1);
  }

  DataModel& m() { return DataModel::instance(); }
  std::string scene_name() { return f->scene().name(); }
  // By path, or by name anywhere in the scene.
  bool shown(const std::string& path) {
    View* v = f->scene().find(path);
    if (!v && path.find('/') == std::string::npos) v = f->scene().find_by_name(path);
    if (!v) throw std::runtime_error("no view " + path);
    return v->active_in_hierarchy();
  }
  bool message_shown() { return shown("Canvas/popUp_Box"); }
  std::string message() { return f->view("Canvas/popUp_Box/msg").text->text; }
  std::string data(const std::string& file) { return f->data.path() + "/" + file; }
  bool has_record(const Text& id) { return f->files.exists(data(record_file_name(id))); }

  // Writes a record file for `id` holding the given model's values.
  void write_record_for(const std::string& id, const DataModel& model) {
    const auto bytes = write_record(from_app_state(model));
    std::ofstream out(data(record_file_name(id)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  PlayerData record_of(const std::string& id) {
    std::string error;
    const auto bytes = f->files.read(data(record_file_name(id)), &error);
    if (!bytes) throw std::runtime_error(error);
    auto r = read_record(*bytes);
    if (!r) throw std::runtime_error(r.error());
    return r.value();
  }

  std::unique_ptr<testing::EngineFixture> f;
};

}  // namespace quillo::accounts_test
