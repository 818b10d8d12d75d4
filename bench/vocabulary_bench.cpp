// My Vocabulary's goals: importing a phone photo, opening a board of 98 own items, opening the
// category menu. Memory figures count the C++ heap (new/delete) of this process.

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "platform/picture/picture.h"
#include "platform/render/offscreen.h"
#include "state/resample.h"
#include "vocabulary/photo_import.h"
#include "vocabulary/store.h"
#include "vocabulary/vocab_fixture.h"

namespace {
// Both counters hold malloc_usable_size, the size malloc really set aside, not the size asked for.
// Adding and subtracting the same measure keeps g_live in balance. They are atomic because new and
// delete may run on several threads.
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};
// fetch_add returns the total from before the addition, so the size is added again to get the new
// one. When another thread changes g_peak first, compare_exchange_weak reloads peak, and the loop
// ends once the stored peak is at least as high as now.
void counted(void* p) {
  const size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
// A request for 0 bytes takes 1, because malloc(0) may return null, which would be thrown as
// bad_alloc although memory is left.
void* counted_new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  counted(p);
  return p;
}
// The size must be read before free, since the block may not be looked at afterwards.
void counted_delete(void* p) {
  if (!p) return;
  g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
// Peak of the heap above what was live when the measure began.
struct HeapPeak {
  // Starting sets the shared g_peak back to the present total, so measures must not overlap: a
  // second HeapPeak would wipe the first one's peak. With 10 MiB live at the start and 60 MiB at
  // the highest point, bytes() gives 50 MiB.
  size_t base = g_live.load();
  HeapPeak() { g_peak.store(base); }
  size_t bytes() const { return g_peak.load() - base; }
};
}  // namespace

// These forms are replaced together, because counted_delete may only subtract what counted_new
// added. The sized deletes ignore the size they are given, as the count goes by the usable size.
// Blocks a C library takes straight from malloc are not seen.
void* operator new(size_t n) { return counted_new(n); }
void* operator new[](size_t n) { return counted_new(n); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, size_t) noexcept { counted_delete(p); }

namespace quillo {
namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The goals are upper limits, so vs_goal is at most 1 when a goal is met: 120 ms against a goal of
// 150 gives 0.8.
void report(benchmark::State& state, double measured, double goal) {
  state.counters["goal"] = goal;
  state.counters["measured"] = measured;
  state.counters["vs_goal"] = measured / goal;
}

// A 4032 × 3024 phone photo: smooth light with fine detail, as a camera gives.
const std::vector<uint8_t>& phone_photo() {
  // Built on the first call and then shared by every caller, so that call also pays for drawing
  // and encoding. The benchmarks make it during setup, before their clocks start.
  static const std::vector<uint8_t> jpg = [] {
    Picture p;
    p.width = 4032;
    p.height = 3024;
    p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
    uint32_t seed = 1;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        // A fixed seed and unsigned 32-bit wrap-around give the same noise, and so the same photo,
        // in every run.
        seed = seed * 1664525u + 1013904223u;
        uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
        // The top four bits give noise from 0 to 15; the low bits of such a generator repeat after
        // short periods.
        const int n = static_cast<int>(seed >> 28);
        px[0] = static_cast<uint8_t>((x * 255 / p.width + n) & 0xFF);
        px[1] = static_cast<uint8_t>((y * 255 / p.height + n) & 0xFF);
        // Diagonal bands: x + y from 0 to 31 gives 60, from 32 to 63 gives 200, and so on. With
        // noise the most is 215, so this channel needs no mask.
        px[2] = static_cast<uint8_t>(((x + y) / 32 % 2 ? 200 : 60) + n);
        px[3] = 255;
      }
    return encode_jpeg(p, 90);
  }();
  return jpg;
}

// libjpeg-turbo straight to RGBA rows: the yardstick.
size_t plain_decode(const std::vector<uint8_t>& jpg, std::vector<uint8_t>& out) {
  // The error manager must be in place before jpeg_create_decompress, which may already report
  // through it. The standard one ends the process on a fatal error, so use this function only on a
  // photo known to decode.
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpg.data(), static_cast<unsigned long>(jpg.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Set between the two calls: jpeg_read_header fills in the default colour space, and
  // jpeg_start_decompress fixes the choice. The output then has four bytes a pixel, like Picture's
  // rgba.
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * 4;
  out.resize(stride * cinfo.output_height);
  // jpeg_read_scanlines moves output_scanline forward, which both ends the loop and places the
  // next row.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out.size();
}

// Each decode into a buffer of its own, as any decode of one photo makes.
double mean_plain_decode_ms() {
  // One untimed decode first, so the five that count do not pay for building the photo or for cold
  // caches.
  std::vector<uint8_t> warm;
  plain_decode(phone_photo(), warm);
  double total = 0;
  for (int k = 0; k < 5; ++k) {
    std::vector<uint8_t> out;
    const auto t = Clock::now();
    plain_decode(phone_photo(), out);
    total += ms_since(t);
  }
  return total / 5;
}

void Goal_PhotoImport(benchmark::State& state) {
  testing::TempDir dir;
  Files files(dir.path(), dir.path());
  const std::string chosen = dir.path() + "/IMG_0001.jpg";
  files.write_atomic(chosen, phone_photo());
  // Measured in the same process just before the imports, so the reported ratio depends less on
  // the speed of the machine. An import of 130 ms against a plain decode of 100 ms gives 1.3,
  // exactly the goal.
  const double plain = mean_plain_decode_ms();
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto t = Clock::now();
    auto r = import_photo(files, chosen, dir.path() + "/a.jpg", dir.path() + "/a_GD.jpg");
    total += ms_since(t);
    ++runs;
    benchmark::DoNotOptimize(r);
  }
  report(state, (total / runs) / plain, 1.3);  // × a plain decode of the same photo
}
BENCHMARK(Goal_PhotoImport)->Unit(benchmark::kMillisecond)->Iterations(5);

void Goal_PhotoImportPeakMemory(benchmark::State& state) {
  testing::TempDir dir;
  Files files(dir.path(), dir.path());
  const std::string chosen = dir.path() + "/IMG_0001.jpg";
  files.write_atomic(chosen, phone_photo());
  // 48,771,072 bytes, so the goal of 1.2 allows a peak of about 58.5 million: the decoded photo
  // and a fifth more.
  const double rgba = 4032.0 * 3024.0 * 4.0;
  double worst = 0;
  for (auto _ : state) {
    // A new measure for each import, so what the setup or an earlier import left live is not
    // counted; the worst import is reported.
    HeapPeak peak;
    import_photo(files, chosen, dir.path() + "/a.jpg", dir.path() + "/a_GD.jpg");
    worst = std::max(worst, static_cast<double>(peak.bytes()));
  }
  report(state, worst / rgba, 1.2);  // × the photo's RGBA size
}
BENCHMARK(Goal_PhotoImportPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

// A board of category 0 with 98 own items, each with its two photo files.
struct BigBoard {
  explicit BigBoard(Vec2 screen = {1080, 1920}) : f(screen), shell(static_cast<int>(screen.x), static_cast<int>(screen.y), f.assets()) {
    Picture tile = ResampleAndCrop(*decode_picture(phone_photo()), kTileSide, kTileSide);
    Picture large = ResampleAndCrop(*decode_picture(phone_photo()), kLargeWidth, kLargeHeight);
    const auto tj = encode_jpeg(tile, 75), lj = encode_jpeg(large, 75);
    std::vector<MyClass> items;
    for (int k = 0; k < 95; ++k) {  // 3 cards + 95 = 98 items
      // Item 0 gets userImg_0.jpg for the tile and userImg_0_GD.jpg for the large picture. All
      // items share the same pixels but have files of their own.
      const std::string base = "userImg_" + std::to_string(k);
      f.files.write_atomic(f.files.data_path(base + ".jpg"), tj);
      f.files.write_atomic(f.files.data_path(base + "_GD.jpg"), lj);
      items.push_back(MyClass{0, "1", base, "word", "", "0"});
    }
    list = JsonHelper::ToJson(items, true);
    f.open("myvocabulary");
  }
  // Opens the board and draws its first frame.
  void open() {
    // The model is a singleton that outlives the scene, so the list and the category are put in
    // before every opening.
    DataModel::instance().PlayerCards_Array = list;
    DataModel::instance().id_list = 0;
    f.engine->open_now("classroomObjects");
    f.frames(1);
    f.engine->layout();
    shell.render(*f.engine->scene());
  }
  // f must stay declared before shell: members are built in this order, and shell's constructor
  // takes f.assets().
  testing::VocabFixture f;
  OffscreenShell shell;
  std::string list;
};

// Stops the clock after the first drawn frame, without waiting for pictures still to come;
// Goal_BoardOf98Whole waits for those. Building the BigBoard is not timed.
void Goal_BoardOf98FirstPage(benchmark::State& state) {
  BigBoard b;
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto t = Clock::now();
    b.open();
    total += ms_since(t);
    ++runs;
  }
  report(state, total / runs, 150);  // ms until the first page is drawn
}
BENCHMARK(Goal_BoardOf98FirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void Goal_BoardOf98Whole(benchmark::State& state) {
  BigBoard b;
  double total = 0, peak_mib = 0;
  int runs = 0;
  for (auto _ : state) {
    HeapPeak peak;
    const auto t = Clock::now();
    b.open();
    // Ready when every own picture is in place (no step left waiting).
    auto& board = b.f.component<classroomObjs>();
    // The limit of 600 frames keeps a picture that never becomes ready from hanging the benchmark.
    for (int guard = 0; guard < 600 && !board.pictures_ready(); ++guard) b.f.frames(1);
    total += ms_since(t);
    peak_mib = std::max(peak_mib, static_cast<double>(peak.bytes()) / (1024.0 * 1024.0));
    ++runs;
  }
  report(state, total / runs, 1000);  // ms until the whole board is ready
  // report writes a single goal, so the heap has its own counters: a peak of 150 MiB gives 0.75 of
  // the 200 allowed.
  state.counters["heap_MiB"] = peak_mib;
  state.counters["heap_vs_goal"] = peak_mib / 200;
}
BENCHMARK(Goal_BoardOf98Whole)->Unit(benchmark::kMillisecond)->Iterations(3);

void Goal_CategoryMenuOpens(benchmark::State& state) {
  testing::VocabFixture f;
  // The real menu's size: 28 categories of 10 cards.
  nlohmann::json cats = nlohmann::json::array();
  for (int c = 0; c < 28; ++c) {
    nlohmann::json cards = nlohmann::json::array();
    for (int k = 0; k < 10; ++k) cards.push_back({{"imagem", "pencil"}, {"texto", "Pencil"}, {"audio", "pencil"}});
    cats.push_back({{"title", "Category " + std::to_string(c + 1)}, {"foto", "classroom"}, {"card", cards}});
  }
  // The temporary stream closes at the end of this statement, so the file with its 280 cards is
  // complete before the scene opens.
  std::ofstream(f.assets() + "/MyData.json") << cats.dump(2);
  OffscreenShell shell(1080, 1920, f.assets());
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    const auto t = Clock::now();
    f.engine->open_now("myvocabulary");
    f.frames(1);
    f.engine->layout();
    shell.render(*f.engine->scene());
    total += ms_since(t);
    ++runs;
  }
  report(state, total / runs, 50);  // ms until the menu is drawn
}
BENCHMARK(Goal_CategoryMenuOpens)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {
// Where the import's time goes.
void BM_PhotoImportParts(benchmark::State& state) {
  // The argument picks the part: 0 the app's decode, 1 the plain decode, 2 the tile, 3 the large
  // picture, 4 the tile's encoding. The photo and the tile that the later parts need are made
  // before the timed loop.
  const auto& jpg = phone_photo();
  auto photo = decode_picture(jpg);
  const Picture small = ResampleAndCrop(*photo, kTileSide, kTileSide);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: benchmark::DoNotOptimize(decode_picture(jpg)); break;
      case 1: {
        std::vector<uint8_t> out;
        benchmark::DoNotOptimize(plain_decode(jpg, out));
        break;
      }
      case 2: benchmark::DoNotOptimize(ResampleAndCrop(*photo, kTileSide, kTileSide)); break;
      case 3: benchmark::DoNotOptimize(ResampleAndCrop(*photo, kLargeWidth, kLargeHeight)); break;
      default: benchmark::DoNotOptimize(encode_jpeg(small, 75)); break;
    }
  }
}
// DenseRange includes both ends, so 4 runs too and lands in the default case.
BENCHMARK(BM_PhotoImportParts)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace quillo
