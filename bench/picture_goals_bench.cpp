// The renderer's goals for pictures: a board of a hundred photos, a picture that changes every
// frame, and the tablet splash when nothing changed or only its animations moved. All with the
// software renderer, on the offscreen shell. Memory is reported two ways: the bytes the
// renderer's textures hold (exact) and the growth of the process's resident memory.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/picture/live_picture.h"
#include "platform/picture/picture.h"
#include "platform/render/offscreen.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "startup/screen_fixture.h"

namespace quillo {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / kMiB;
}

void goal(benchmark::State& state, double measured, double target) {
  state.counters["goal"] = target;
  state.counters["vs_goal"] = measured / target;
}

// A photo-like picture: smooth colours that differ from photo to photo.
std::shared_ptr<Picture> photo(int side, int seed) {
  auto p = std::make_shared<Picture>();
  p->width = p->height = side;
  p->rgba.resize(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint8_t* px = &p->rgba[(static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)) * 4];
      px[0] = static_cast<uint8_t>(x * 255 / side + seed * 37);
      px[1] = static_cast<uint8_t>(y * 255 / side + seed * 11);
      px[2] = static_cast<uint8_t>((x + y) * 127 / side + seed * 5);
      px[3] = 255;
    }
  return p;
}

// A scene on the tablet screen with nothing in it yet.
struct Stage {
  explicit Stage(int w, int h) : engine(Services{}, registry, {}, {float(w), float(h)}), scene(engine, "bench", 0), shell(w, h, "/nonexistent") {}
  View* add(View* parent, Vec2 at, Vec2 size) {
    auto v = std::make_unique<View>("v");
    v->position = at;
    v->size = size;
    return parent ? parent->add_child(std::move(v)) : scene.add_root(std::move(v));
  }
  Registry registry;
  Engine engine;
  Scene scene;
  OffscreenShell shell;
};

// 100 photo tiles of 1148² shown at 600² pixels, all on the tablet screen: a 10 × 10 pile,
// each tile overlapping the ones before it, rounded corners on every other one.
struct PhotoBoard : Stage {
  PhotoBoard() : Stage(1536, 2048) {
    for (int k = 0; k < 100; ++k) sources.push_back(photo(1148, k));
    for (int k = 0; k < 100; ++k) {
      View* tile = add(nullptr, {300.f + 104.f * static_cast<float>(k % 10), 300.f + 160.f * static_cast<float>(k / 10)}, {600, 600});
      tile->image = ImageFacet{};
      tile->image->pixels = sources[static_cast<size_t>(k)];
      if (k % 2) tile->image->radius = 48;
      tiles.push_back(tile);
    }
  }
  std::vector<std::shared_ptr<Picture>> sources;
  std::vector<View*> tiles;
};

void Goal_PhotoBoardFirstFrame(benchmark::State& state) {
  PhotoBoard b;
  // Memory added by the first frame of a fresh renderer (measured once: freed textures are not
  // always handed back to the system, so later rounds would read low).
  const double rss_before = resident_mib();
  b.shell.render(b.scene);
  benchmark::DoNotOptimize(b.shell.surface());
  const double rss_added = resident_mib() - rss_before;
  const double texture_mib = static_cast<double>(b.shell.renderer().stats().texture_bytes) / kMiB;
  double total_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.shell.renderer().clear_caches();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    b.shell.render(b.scene);
    benchmark::DoNotOptimize(b.shell.surface());
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  goal(state, total_ms / static_cast<double>(state.iterations()), 100.0);
  state.counters["texture_MiB"] = texture_mib;
  state.counters["rss_added_MiB"] = rss_added;
  state.counters["mem_goal_MiB"] = 150;
  state.counters["mem_vs_goal"] = std::max(texture_mib, rss_added) / 150.0;
}
BENCHMARK(Goal_PhotoBoardFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same board once its copies are made: every tile painted again (as when the board scrolls
// or something over it changes), so this is the whole frame's cost, not a skipped one.
void Goal_PhotoBoardSteadyFrame(benchmark::State& state) {
  PhotoBoard b;
  b.shell.render(b.scene);
  const long long copies = b.shell.renderer().stats().picture_copies;
  double total_ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    b.shell.render(b.scene);
    benchmark::DoNotOptimize(b.shell.surface());
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  goal(state, total_ms / static_cast<double>(state.iterations()), 4.0);
  state.counters["copies_made"] = static_cast<double>(b.shell.renderer().stats().picture_copies - copies);
  state.counters["texture_MiB"] = static_cast<double>(b.shell.renderer().stats().texture_bytes) / kMiB;
}
BENCHMARK(Goal_PhotoBoardSteadyFrame)->Unit(benchmark::kMillisecond);

// The board with one tile changing its tint each frame: what a frame costs when a little moves.
void BM_PhotoBoardOneTileChanged(benchmark::State& state) {
  PhotoBoard b;
  b.shell.render(b.scene);
  int k = 0;
  for (auto _ : state) {
    b.tiles[55]->image->color = (++k % 2) ? Color::hex(0xFFFFFF) : Color::hex(0xF0F0F0);
    b.shell.renderer().render(b.scene);
    benchmark::DoNotOptimize(b.shell.surface());
  }
  state.counters["drawn_fraction"] = b.shell.renderer().stats().last_drawn_fraction;
}
BENCHMARK(BM_PhotoBoardOneTileChanged)->Unit(benchmark::kMillisecond);

// A 1280 × 720 picture that a producer updates every frame (a video), shown at its size on the
// tablet under a title bar; 300 frames a round. One frame: the producer's write, the upload,
// the paint of what changed.
void Goal_LivePicture720p(benchmark::State& state) {
  Stage s(1536, 2048);
  View* bg = s.add(nullptr, {768, 1024}, {1536, 2048});
  bg->image = ImageFacet{};
  bg->image->color = Color::hex(0x1F3A93);
  View* bar = s.add(nullptr, {768, 1900}, {1536, 200});
  bar->image = ImageFacet{};
  bar->image->color = Color::hex(0xFFFFFF);
  View* video = s.add(nullptr, {768, 1024}, {1280, 720});
  video->image = ImageFacet{};
  auto live = std::make_shared<LivePicture>(1280, 720);
  video->image->live = live;
  std::vector<std::vector<uint8_t>> frames(4, std::vector<uint8_t>(live->byte_size()));
  for (size_t f = 0; f < frames.size(); ++f)
    for (size_t i = 0; i < frames[f].size(); ++i) frames[f][i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i / 4 + f * 50) % 251);
  live->write(frames[0]);
  s.shell.renderer().render(s.scene);
  benchmark::DoNotOptimize(s.shell.surface());
  const double rss_before = resident_mib();
  const long long uploads = s.shell.renderer().stats().live_uploads;
  size_t n = 0;
  double total_ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 300; ++k) {
      live->write(frames[++n % frames.size()]);
      s.shell.renderer().render(s.scene);
      benchmark::DoNotOptimize(s.shell.surface());
    }
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  const double per_frame = total_ms / static_cast<double>(state.iterations() * 300);
  goal(state, per_frame, 2.0);
  state.counters["ms_per_frame"] = per_frame;
  state.counters["rss_growth_MiB"] = resident_mib() - rss_before;
  state.counters["texture_MiB"] = static_cast<double>(s.shell.renderer().stats().texture_bytes) / kMiB;
  state.counters["uploads_per_frame"] =
      static_cast<double>(s.shell.renderer().stats().live_uploads - uploads) / static_cast<double>(state.iterations() * 300);
}
BENCHMARK(Goal_LivePicture720p)->Unit(benchmark::kMillisecond)->Iterations(3);

// The tablet splash from its real scene document.
struct Splash {
  Splash() : fx({1536, 2048}), shell(1536, 2048, testing::source_assets()) {
    fx.open("intro");
    fx.engine->layout();
    shell.renderer().render(fx.scene());
    benchmark::DoNotOptimize(shell.surface());
  }
  void advance(float dt) {
    for (const auto& root : fx.scene().roots())
      for_each_view(*root, [&](View& v) {
        if (v.animator) v.animator->time += dt, v.animator->trigger_time += dt;
      });
  }
  testing::ScreenFixture fx;
  OffscreenShell shell;
};

// Nothing changed since the last frame: nothing is painted, the cost is finding that out.
void Goal_SplashIdleFrame(benchmark::State& state) {
  Splash s;
  const long long drawn = s.shell.renderer().stats().frames_drawn;
  for (auto _ : state) {
    s.shell.renderer().render(s.fx.scene());
    benchmark::DoNotOptimize(s.shell.surface());
  }
  const double redraws = static_cast<double>(s.shell.renderer().stats().frames_drawn - drawn);
  // The goal is no redraw at all, counted in redrawn frames over the run: half a frame, so that
  // vs_goal is 0 when none was redrawn and at least 2 when one was.
  goal(state, redraws, 0.5);
  state.counters["redrawn_frames"] = redraws;
}
BENCHMARK(Goal_SplashIdleFrame)->Unit(benchmark::kMicrosecond);

// Its animations moved (the mascot bounces, the area buttons pulse): what changed is painted.
void Goal_SplashChangedFrame(benchmark::State& state) {
  Splash s;
  double total_ms = 0;
  for (auto _ : state) {
    s.advance(1.f / 60.f);
    const auto t0 = std::chrono::steady_clock::now();
    s.shell.renderer().render(s.fx.scene());
    benchmark::DoNotOptimize(s.shell.surface());
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  goal(state, total_ms / static_cast<double>(state.iterations()), 8.0);
  state.counters["drawn_fraction"] = s.shell.renderer().stats().last_drawn_fraction;
}
BENCHMARK(Goal_SplashChangedFrame)->Unit(benchmark::kMillisecond);

// The whole splash painted (what every frame cost before only changes were painted).
void BM_SplashFullFrame(benchmark::State& state) {
  Splash s;
  for (auto _ : state) {
    s.advance(1.f / 60.f);
    s.shell.render(s.fx.scene());
    benchmark::DoNotOptimize(s.shell.surface());
  }
}
BENCHMARK(BM_SplashFullFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillo
