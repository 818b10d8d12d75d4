// Laying out a changed text: a bilingual message fitted into its box, as a message box shows it,
// and the line and character breaks alone (found once per text, whatever the fitting tries).

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <string>

#include "platform/render/fonts.h"
#include "platform/render/text_layout.h"

namespace quillo {
namespace {

const std::string kMessage =
    "Não foi possível guardar os seus itens: confira o espaço livre do aparelho e tente de novo. \xE2\x9C\x85 · "
    "Your items could not be saved: check the device has free space and try again. \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";

void BM_TextBlockFitted(benchmark::State& state) {
  FontLibrary fonts;
  TextRequest req;
  req.px = 56;
  req.fit = true;
  req.box_w = 900;
  req.box_h = 300;
  req.min_px = 40;
  for (auto _ : state) {
    TextBlock b = render_text_block(fonts, kMessage, req);
    benchmark::DoNotOptimize(b.px);
    if (b.surface) SDL_FreeSurface(b.surface);
  }
}
BENCHMARK(BM_TextBlockFitted)->Unit(benchmark::kMicrosecond);

void BM_TextBreaks(benchmark::State& state) {
  const std::u32string cps = textlayout::decode(kMessage);
  for (auto _ : state) benchmark::DoNotOptimize(textlayout::find_breaks(cps));
}
BENCHMARK(BM_TextBreaks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillo
