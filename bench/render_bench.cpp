// Headless drawing of a full phone frame (1080 × 1920) of about 200 views: cards with shadows,
// emoji pictures, captions, a progress bar and a photo.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/picture/picture.h"
#include "platform/render/offscreen.h"
#include "app/scene_table.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"

namespace quillo {
namespace {

// Builds a screen of cards in memory and times drawing it off screen, once with the renderer's
// caches warm and once with them emptied before each frame. The constructor makes the view tree,
// using add() for everything below the canvas, and frame() draws that tree and makes the batched
// drawing finish, so both benchmarks time the same work. The scene does not change between frames.
struct BenchScene {
  BenchScene() : engine(Services{}, registry, {}, {1080, 1920}, app_engine_config()), scene(engine, "bench", 0), shell(1080, 1920, "/nonexistent") {
    auto c = std::make_unique<View>("Canvas");
    c->canvas = true;
    c->image = ImageFacet{};
    c->image->color = Color::hex(0xFFF8EE);
    View* canvas = scene.add_root(std::move(c));
    const char* emoji[] = {"\xF0\x9F\x90\xB6", "\xF0\x9F\x8D\x8E", "\xF0\x9F\x9A\x97", "\xE2\x9A\xBD", "\xF0\x9F\x8C\xB3"};
    // One picture shared by the four cards that show a photo, k = 9, 19, 29 and 39. Every byte is
    // 180, alpha included, so it is not fully opaque.
    auto photo = std::make_shared<Picture>();
    photo->width = 640, photo->height = 480;
    photo->rgba.assign(static_cast<size_t>(640 * 480 * 4), 180);
    for (int k = 0; k < 49; ++k) {  // a 7 × 7 grid of cards, four views each
      // Columns come from the remainder and rows from the whole division: k = 10 is column 3, row
      // 1, so x = -600 + 600 = 0 and y = 1000 - 300 = 700.
      const float x = -600.f + 200.f * static_cast<float>(k % 7), y = 1000.f - 300.f * static_cast<float>(k / 7);
      View* card = add(canvas, {x, y}, {180, 270});
      card->image = ImageFacet{};
      card->image->color = Color::hex(k % 2 ? 0x3BA7F2 : 0xF28C28);
      card->image->radius = 32;
      card->image->shadow = true;
      card->button = ButtonFacet{};
      View* pic = add(card, {0, 40}, {140, 140});
      pic->image = ImageFacet{};
      if (k % 10 == 9) pic->image->pixels = photo, pic->image->circle = true;
      else pic->image->emoji = emoji[k % 5];
      View* caption = add(card, {0, -80}, {170, 60});
      caption->text = TextFacet{};
      // The number makes each caption a different text, so there are 49 strings to lay out and not
      // one repeated.
      caption->text->text = std::to_string(k + 1) + " - Palavra número " + std::to_string(k + 1);
      caption->text->size = 36;
      caption->text->color = Color::hex(0xFFFFFF);
      View* bar = add(card, {0, -125}, {150, 12});
      bar->image = ImageFacet{};
      bar->image->color = Color::hex(0x2EAD63);
      bar->image->radius = 6;
      // The fill follows the column: 0 in the first, 3 / 6 = 0.5 in the fourth and 1 in the last,
      // so empty, partial and full bars are all drawn.
      bar->image->fill = static_cast<float>(k % 7) / 6.f;
    }
    View* title = add(canvas, {0, 1270}, {1536, 180});
    title->image = ImageFacet{};
    title->image->color = Color::hex(0x1F3A93);
    View* t = add(title, {0, 0}, {1400, 160});
    t->text = TextFacet{};
    t->text->text = "Quem está estudando? \xF0\x9F\x93\x9A";
    t->text->size = 96;
    t->text->color = Color::hex(0xFFFFFF);
    t->text->bold = true;
  }
  // The parent must not be null. It takes ownership of the view, and the pointer returned is only
  // for setting it up further.
  View* add(View* parent, Vec2 pos, Vec2 size) {
    auto v = std::make_unique<View>("v");
    v->position = pos;
    v->size = size;
    ++views;
    return parent->add_child(std::move(v));
  }
  void frame() {
    shell.render(scene);
    benchmark::DoNotOptimize(shell.surface());  // drawing is batched until the flush
  }

  // Declaration order matters: the engine is built from the registry and the scene from the
  // engine, and they are destroyed in reverse.
  Registry registry;
  Engine engine;
  Scene scene;
  OffscreenShell shell;
  // Starts at 1 for the canvas, which add() does not count. With 49 × 4 card views and 2 for the
  // title the total is 199.
  int views = 1;
};

// Every texture cached: the steady state of a screen.
void BM_RenderPhoneFrame(benchmark::State& state) {
  BenchScene b;
  // An untimed frame fills the caches, so the loop measures only warm frames.
  b.frame();
  for (auto _ : state) b.frame();
  state.counters["views"] = b.views;
}
BENCHMARK(BM_RenderPhoneFrame)->Unit(benchmark::kMillisecond);

// Nothing cached: the first frame of a new screen (text laid out, emoji and photos uploaded).
void BM_RenderPhoneFrameCold(benchmark::State& state) {
  BenchScene b;
  for (auto _ : state) {
    // Clearing sits inside the timed loop, so its cost is part of the cold figure.
    b.shell.renderer().clear_caches();
    b.frame();
  }
  state.counters["views"] = b.views;
}
BENCHMARK(BM_RenderPhoneFrameCold)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillo
