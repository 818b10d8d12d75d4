// The picker over a folder of 200 phone photos: the panel's first screen, and the thumbnails of
// that screen in place. Offscreen renderer, phone screen.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/picker/picker.h"
#include "platform/picker/thumbnails.h"
#include "platform/picture/picture.h"
#include "platform/render/offscreen.h"
#include "vocabulary/vocab_fixture.h"

namespace quillo {
namespace {

using Clock = std::chrono::steady_clock;
// Fractional milliseconds since t on a steady clock, so a change of the system's time can't
// distort a measure.
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One 4032 × 3024 photo, linked under 200 names (the cache knows files by path).
void fill_folder(const std::string& dir) {
  Picture p;
  p.width = 4032;
  p.height = 3024;
  p.rgba.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
  // The fixed seed makes the same picture in each run. The unsigned product wraps modulo 2^32, as
  // the generator needs.
  uint32_t seed = 7;
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    seed = seed * 1664525u + 1013904223u;
    // Byte offset to pixel: i = 16128 is pixel 4032, so x = 0 and y = 1.
    const size_t x = i / 4 % 4032, y = i / 4 / 4032;
    // The generator's top three bits add 0 to 7 of noise to the left-to-right red ramp.
    p.rgba[i] = static_cast<uint8_t>(x * 255 / 4032 + (seed >> 29));
    p.rgba[i + 1] = static_cast<uint8_t>(y * 255 / 3024);
    // Diagonal bands 40 pixels wide: x + y = 39 gives 70, 40 gives 190.
    p.rgba[i + 2] = static_cast<uint8_t>((x + y) / 40 % 2 ? 190 : 70);
    p.rgba[i + 3] = 255;
  }
  const auto jpg = encode_jpeg(p, 90);
  const std::string first = dir + "/IMG_0000.jpg";
  std::ofstream(first, std::ios::binary).write(reinterpret_cast<const char*>(jpg.data()), static_cast<std::streamsize>(jpg.size()));
  for (int k = 1; k < 200; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/IMG_%04d.jpg", k);
    // A hard link adds a name without copying the data, so the folder takes the disk space of one
    // photo.
    std::filesystem::create_hard_link(first, dir + name);
  }
}

void Goal_PickerFirstScreen(benchmark::State& state) {
  testing::TempDir folder;
  fill_folder(folder.path());
  double first_ms = 0, filled_ms = 0, peak_mib = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testing::VocabFixture f;
    f.open("myvocabulary");
    OffscreenShell shell(1080, 1920, f.assets());
    // Declared after the fixture, so it is destroyed before the engine and the log it was given
    // pointers to.
    PanelImagePicker picker(folder.path(), &f.log);
    picker.set_engine(f.engine.get());
    state.ResumeTiming();
    const auto t = Clock::now();
    picker.open([](const PickResult&) {});
    f.engine->layout();
    shell.render(*f.engine->scene());
    first_ms += ms_since(t);
    // The first screen's thumbnails (five rows of four) in place and drawn.
    View* thumbs = f.engine->scene()->main_canvas()->find("image_picker_panel/card/lista/thumbs");
    // True once the first 20 cells, or all of them if there are fewer, have pixels.
    auto shown = [&] {
      for (size_t k = 0; k < 20 && k < thumbs->child_count(); ++k)
        if (!thumbs->child(k)->image->pixels) return false;
      return true;
    };
    while (!shown()) {
      f.frames(1);
      usleep(1000);
    }
    shell.render(*f.engine->scene());
    // Counted from the same t as first_ms, so it includes the first screen's time.
    filled_ms += ms_since(t);
    state.PauseTiming();
    // Loading must have come to rest before bytes() is read, or the figure would depend on timing.
    picker.thumbnails().wait_idle();
    peak_mib = std::max(peak_mib, static_cast<double>(picker.thumbnails().bytes()) / (1024.0 * 1024.0));
    ++runs;
    state.ResumeTiming();
  }
  state.counters["goal"] = 150;
  // The mean over the runs as a share of 150 ms: 75 ms gives 0.5.
  state.counters["vs_goal"] = first_ms / runs / 150;
  state.counters["first_screen_ms"] = first_ms / runs;
  state.counters["first_thumbs_ms"] = filled_ms / runs;
  state.counters["thumbs_MiB"] = peak_mib;
  state.counters["mem_goal_MiB"] = 64;
  state.counters["mem_vs_goal"] = peak_mib / 64;
}
BENCHMARK(Goal_PickerFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quillo
