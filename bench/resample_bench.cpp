// Resampling at the sizes the screens use, the fast routine against the plain per-pixel loop.
// Run: quillo_bench --benchmark_filter=Resample

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "support/reference_resample.h"
#include "state/resample.h"

namespace {

using quillo::Picture;

// Times the fast resampler and the plain one on the same generated pictures, in pairs of runs that
// differ only in the routine. The sources are noise from a fixed seed, the same on every run, and
// each is built on first use and then kept. resample() does the timing, and the captures at the
// end choose routine, source and target size.
Picture noise(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  // The seed must not be zero: shifts and exclusive-ors of zero stay zero, and the picture would
  // be blank.
  uint32_t s = 2463534242u;
  for (auto& b : p.rgba) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    b = static_cast<uint8_t>(s >> 24);
  }
  return p;
}

const Picture& photo() {
  static const Picture p = noise(4032, 3024);
  return p;
}

const Picture& square() {
  static const Picture p = noise(1148, 1148);
  return p;
}

void resample(benchmark::State& state, bool fast, const Picture& (*source)(), int tw, int th) {
  // Fetched before the loop, so generating the picture is not timed.
  const Picture& src = source();
  for (auto _ : state) {
    Picture out = fast ? quillo::ResampleAndCrop(src, tw, th) : quillo::ResampleAndCropReference(src, tw, th);
    benchmark::DoNotOptimize(out.rgba.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(src.width) + "x" + std::to_string(src.height) + " -> " + std::to_string(tw) + "x" +
                 std::to_string(th));
  // Counts target pixels, not source pixels: a 600 × 600 result adds 360,000 per iteration,
  // whatever the source size.
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(tw) * th, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

}  // namespace

BENCHMARK_CAPTURE(resample, Fast_photo_to_1148x1148, true, photo, 1148, 1148)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resample, Plain_photo_to_1148x1148, false, photo, 1148, 1148)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resample, Fast_photo_to_750x1334, true, photo, 750, 1334)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resample, Plain_photo_to_750x1334, false, photo, 750, 1334)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resample, Fast_1148_to_600x600, true, square, 600, 600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resample, Plain_1148_to_600x600, false, square, 600, 600)->Unit(benchmark::kMillisecond);
