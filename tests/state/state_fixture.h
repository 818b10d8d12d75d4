/*
 * Before each test, small scene documents go to a temporary folder, an engine is built over them,
 * and the scene called screen is opened to find its FunctionsClass. Tests then call the service
 * directly or tap its buttons by script, and look for the effect in the views, the log, the data
 * folder or the DataModel singleton. fc is looked up once, in that first scene, and not again when
 * a test moves to another.
 */
#pragma once
// A screen with a record service and a message box, over the engine fixture, plus the scenes the
// record service opens. The app state is reset around every test.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/register_all.h"
#include "state/FunctionsClass.h"
#include "state/record/nrbf.h"
#include "support/fixture.h"

namespace quillo {
// Readable failures: a record prints as its JSON form.
inline void PrintTo(const PlayerData& r, std::ostream* os) { *os << to_json(r).dump(); }
}  // namespace quillo

namespace quillo::state_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Children 0 and 1 are the box's buttons; child 5 carries the text.
inline const char* kScreen = R"({ "scene": "screen", "build_index": 7,
  "views": [ { "name": "Canvas", "canvas": true, "children": [
    { "name": "popUp_Box", "active": false, "size": [1200, 800], "children": [
      { "name": "ok", "position": [-300, -250], "size": [300, 150], "button": {} },
      { "name": "cancel", "position": [300, -250], "size": [300, 150], "button": {} },
      { "name": "frame" }, { "name": "icon" }, { "name": "title", "text": "Quillo" },
      { "name": "message", "text": "" } ] } ] } ],
  "components": [ { "type": "FunctionsClass", "id": "fc", "on": "Canvas",
                    "refs": { "popUp_Box": "Canvas/popUp_Box" } } ],
  "bindings": [ { "view": "Canvas/popUp_Box/ok", "call": "fc.Ok_msgClick" },
                { "view": "Canvas/popUp_Box/cancel", "call": "fc.Ok_cancelClick" } ] })";

// The same service with one endpoint set by the document.
inline const char* kCustomUrl = R"({ "scene": "custom", "build_index": 8,
  "views": [ { "name": "Canvas", "canvas": true } ],
  "components": [ { "type": "FunctionsClass", "id": "fc", "on": "Canvas",
                    "values": { "AccountURL": "https://reports.example/save" } } ] })";

inline std::string plain_scene(const std::string& name, int index) {
  // The quote just before each closing parenthesis belongs to the JSON, so name x and index 10
  // give { "scene": "x", "build_index": 10 and then the views. The name goes in unescaped, so it
  // must hold no quote or backslash.
  return R"({ "scene": ")" + name + R"(", "build_index": )" + std::to_string(index) +
         R"(, "views": [ { "name": "Canvas", "canvas": true } ] })";
}

inline Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string fixture_path(const std::string& file) { return std::string(QUILLO_TEST_DATA) + "/records/" + file; }

// Every record field of the app state set to a value of its own.
inline void fill_progress(DataModel& m) {
  m.localidade = 3;
  m.ww_selo1 = true;
  m.ww_selo3 = true;
  m.my_photo = std::string("userImg_foto_2024.jpg");
  m.ultima_rotacao = 90;
  m.PlayerCards_Array = std::string(R"([{"id":1,"word":"maçã","photo":"p1.jpg","audio":"a1.wav"}])");
  m.ww_feitas = 2;
  m.ww_total = 4;
  m.ww_tempoA = 11;
  m.ww_tempoB = 12;
  m.ww_tempoC = 13;
  m.ww_tempoD = 14;
  m.ar_feitas = 1;
  m.ar_total = 2;
  m.ar_tempoA = 21;
  m.ar_tempoB = 22;
  m.mv_feitas = 5;
  m.mv_total = 28;
  // Times start at 100 and clicks at 200, so category 2 gets 102 and 202, and a swapped category
  // or array shows up in a comparison.
  for (int c = 0; c < kCategories; ++c) m.mv_tempo(c) = 100 + c;
  // mv_clicks is dereferenced, so it must already hold its array here.
  for (int c = 0; c < kCategories; ++c) (*m.mv_clicks)[static_cast<size_t>(c)] = 200 + c;
}

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DataModel::reset();
    // Each entry repeats the name and build index written in its document. The scene é lives in a
    // file called e1, so only its scene name is non-ASCII.
    std::vector<SceneEntry> table = {{"screen", 7, doc("screen", kScreen)},
                                     {"custom", 8, doc("custom", kCustomUrl)},
                                     {"menu", 3, doc("menu", plain_scene("menu", 3))},
                                     {"AR-menu", 9, doc("AR-menu", plain_scene("AR-menu", 9))},
                                     {"x", 10, doc("x", plain_scene("x", 10))},
                                     {"é", 11, doc("e1", plain_scene("é", 11))}};
    f = std::make_unique<testing::EngineFixture>(std::move(table));
    // The screen document names FunctionsClass as a component type, so the type has to be
    // registered before open_now builds that scene.
    register_state(f->registry);
    ASSERT_TRUE(f->engine->open_now("screen")) << f->engine->last_error();
    fc = f->scene().find_component_of<FunctionsClass>();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // fc.
    ASSERT_NE(fc, nullptr);
    f->frames(1);
  }
  void TearDown() override {
    // The engine goes before the state is reset, so anything its teardown writes to the DataModel
    // is wiped too. fc dangles from here on.
    f.reset();
    DataModel::reset();
  }

  DataModel& m() { return DataModel::instance(); }
  const std::string& scene_name() { return f->scene().name(); }
  std::string data(const std::string& name) const { return f->data.path() + "/" + name; }
  View& box() { return f->view("Canvas/popUp_Box"); }
  const std::string& box_text() { return f->view("Canvas/popUp_Box/message").text->text; }
  // The record that the app state would be written as.
  PlayerData current() { return from_app_state(m()); }
  PlayerData record_in(const std::string& file) {
    const auto r = read_record(read_bytes(data(file)));
    if (!r) throw std::runtime_error(file + ": " + r.error());
    return r.value();
  }

  std::unique_ptr<testing::EngineFixture> f;
  FunctionsClass* fc = nullptr;

 private:
  std::string doc(const std::string& file, const std::string& json) {
    const std::string path = docs_.path() + "/" + file + ".json";
    // The temporary stream closes at the end of this statement, so the document is complete on
    // disk before its path reaches the scene table.
    std::ofstream(path) << json;
    return path;
  }
  // Declared after f and so destroyed before it, but TearDown has already dropped the engine by
  // then.
  testing::TempDir docs_;  // apart from the data folder, which the listing reads
};

}  // namespace quillo::state_test
