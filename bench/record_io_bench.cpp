// Saving and loading a user record with 50 own vocabulary items, through the record service and
// a real file in a temporary data folder. The aim: Save + Load together under 1 ms.
// Run: quillo_bench --benchmark_filter=Record

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "app/register_all.h"
#include "platform/files/files.h"
#include "platform/log/log.h"
#include "app/scene_table.h"
#include "platform/scene/engine.h"
#include "platform/settings/settings.h"
#include "state/FunctionsClass.h"

namespace {

using namespace quillo;
namespace fs = std::filesystem;

// Times the record service's Save and Load against a real folder under the system's temporary
// directory. Bench writes a one-screen scene document, opens it in an engine, finds the
// FunctionsClass component there and fills the process-wide DataModel with the values to save. The
// benchmarks then call that component, each with a Bench of its own that is built outside the
// timed loop. The log drops its lines, so printing them costs nothing.
class NullLog : public Log {
 public:
  void line(std::string_view) override {}
};

// The number is added to 100000 to keep its width: k = 7 gives userImg_2024512100007.jpg, so the
// items are nearly equal in length.
std::string item_list(int items) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int k = 0; k < items; ++k)
    list.push_back({{"id", 1000 + k},
                    {"word", "palavra número " + std::to_string(k)},
                    {"photo", "userImg_2024512" + std::to_string(100000 + k) + ".jpg"},
                    {"audio", "userAudio_2024512" + std::to_string(100000 + k) + ".wav"}});
  return list.dump(4);
}

// Creates the folder and returns its path in one expression, so that it can run in the initialiser
// list before files_ is constructed.
std::string made(const fs::path& dir) {
  fs::create_directories(dir);
  return dir.string();
}

// One screen with a record service over a temporary data folder.
class Bench {
 public:
  // dir_ is declared before files_ and so is ready when made(dir_) uses it. The random number
  // keeps the folders of separate runs apart.
  Bench()
      : dir_(fs::temp_directory_path() / ("quillo-bench-" + std::to_string(std::random_device{}()))),
        files_(made(dir_), dir_.string()) {
    const std::string doc = (dir_ / "screen.json").string();
    // The stream is a temporary, closed at the end of this statement, so the document is complete
    // on disk before open_now is called.
    std::ofstream(doc) << R"({ "scene": "screen", "build_index": 0,
      "views": [ { "name": "Canvas", "canvas": true } ],
      "components": [ { "type": "FunctionsClass", "on": "Canvas" } ] })";
    register_state(registry_);
    // Services holds plain pointers to members of this object, so those members must outlive the
    // engine.
    Services s;
    s.log = &log_;
    s.settings = &settings_;
    s.files = &files_;
    engine_ = std::make_unique<Engine>(s, registry_, std::vector<SceneEntry>{{"screen", 0, doc}}, Vec2{1080, 1920}, app_engine_config());
    if (!engine_->open_now("screen")) throw std::runtime_error(engine_->last_error());
    fc_ = engine_->scene()->find_component_of<FunctionsClass>();

    DataModel& m = DataModel::instance();
    m.matricula = std::string("20241234");
    m.email = std::string("ana@escola.test");
    m.PlayerCards_Array = item_list(50);
    for (int c = 0; c < kCategories; ++c) m.mv_tempo(c) = 60 * c;
  }
  ~Bench() {
    // The engine goes first, while the services and the folder it was given still exist. Resetting
    // DataModel keeps these values from reaching the next Bench, and the error_code form of
    // remove_all reports a failure without throwing from the destructor.
    engine_.reset();
    DataModel::reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  FunctionsClass& fc() { return *fc_; }

 private:
  fs::path dir_;
  NullLog log_;
  Settings settings_;
  Files files_;
  Registry registry_;
  std::unique_ptr<Engine> engine_;
  FunctionsClass* fc_ = nullptr;
};

void RecordSaveAndLoad(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.fc().Save("");
    b.fc().Load();
    benchmark::DoNotOptimize(DataModel::instance().PlayerCards_Array->data());
  }
  state.SetLabel(std::to_string(DataModel::instance().PlayerCards_Array->size()) + " bytes of items");
}

void RecordSave(benchmark::State& state) {
  Bench b;
  for (auto _ : state) b.fc().Save("");
}

void RecordLoad(benchmark::State& state) {
  Bench b;
  // One untimed Save, because Bench fills only the model in memory and Load needs a stored record.
  b.fc().Save("");
  for (auto _ : state) {
    b.fc().Load();
    benchmark::DoNotOptimize(DataModel::instance().PlayerCards_Array->data());
  }
}

BENCHMARK(RecordSaveAndLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
