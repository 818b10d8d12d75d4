// Motion drawn over a phone screen (1080 × 1920): twenty cards tweening (a looping pulse and a
// sway) under a burst of 300 confetti pieces, each frame painted by the offscreen renderer as a
// device would; and the same screen once its motion has ended, which must paint nothing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/scene_table.h"
#include "platform/facets/motion.h"
#include "platform/facets/particles.h"
#include "platform/render/offscreen.h"
#include "platform/scene/engine.h"
#include "platform/scene/facet.h"
#include "platform/scene/feedback.h"
#include "platform/scene/registry.h"

namespace quillo {
namespace {

struct MotionScreen {
  MotionScreen() : engine(Services{}, registry, {}, {1080, 1920}, app_engine_config()), scene(engine, "bench", 0), shell(1080, 1920, "/nonexistent") {
    auto c = std::make_unique<View>("Canvas");
    c->canvas = true;
    c->image = ImageFacet{};
    c->image->color = Color::hex(0xFFF8EE);
    canvas = scene.add_root(std::move(c));
    const char* emoji[] = {"\xF0\x9F\x90\xB6", "\xF0\x9F\x8D\x8E", "\xF0\x9F\x9A\x97", "\xE2\x9A\xBD", "\xF0\x9F\x8C\xB3"};
    for (int k = 0; k < 20; ++k) {  // a 4 × 5 grid of word cards
      View* card = add(canvas, {-390.f + 260.f * static_cast<float>(k % 4), 700.f - 330.f * static_cast<float>(k / 4)}, {220, 290});
      card->image = ImageFacet{};
      card->image->color = Color::hex(k % 2 ? 0x3BA7F2 : 0xF28C28);
      card->image->radius = 32;
      card->image->shadow = true;
      card->button = ButtonFacet{};
      View* pic = add(card, {0, 40}, {150, 150});
      pic->image = ImageFacet{};
      pic->image->emoji = emoji[k % 5];
      View* word = add(card, {0, -95}, {200, 60});
      word->text = TextFacet{};
      word->text->text = "Palavra " + std::to_string(k + 1);
      word->text->size = 40;
      word->text->color = Color::hex(0xFFFFFF);
      cards.push_back(card);
    }
  }
  View* add(View* parent, Vec2 pos, Vec2 size) {
    auto v = std::make_unique<View>("v");
    v->position = pos;
    v->size = size;
    return parent->add_child(std::move(v));
  }
  // Time passes as in the engine's frame: every facet's advance hook.
  void advance(float dt) {
    const FacetTable& facets = facet_table();
    for (const auto& root : scene.roots())
      for_each_view(*root, [&](View& v) {
        for (const FacetKind* k : facets.on(v)) k->advance(v, engine, dt);
      });
  }
  // Painted as the engine's frames paint: only what changed.
  double frame_ms() {
    const auto t0 = std::chrono::steady_clock::now();
    shell.renderer().render(scene);
    benchmark::DoNotOptimize(shell.surface());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }

  Registry registry;
  Engine engine;
  Scene scene;
  OffscreenShell shell;
  View* canvas = nullptr;
  std::vector<View*> cards;
};

void goal(benchmark::State& state, double measured, double target) {
  state.counters["goal"] = target;
  state.counters["vs_goal"] = measured / target;
}

// Every card moves every frame and the confetti fly over them; a burst that ends starts again,
// so about 300 pieces are always in the air. Argument 1: the cards alone; 2: the confetti alone.
// (Turning views costs far more: the software renderer draws a turned card through triangles.)
void Goal_MotionFrame(benchmark::State& state) {
  MotionScreen s;
  const bool tweens = state.range(0) != 2, particles = state.range(0) != 1;
  // The motions the screens play: pulses, bobs and shakes, each card its own phase.
  for (size_t k = 0; k < s.cards.size() && tweens; ++k) {
    View& card = *s.cards[k];
    Tween t;
    t.name = "bench";
    t.seconds = 0.4f + 0.03f * static_cast<float>(k);
    t.ease = Ease::in_out;
    t.yoyo = t.loop = true;
    if (k % 3 == 0) t.to.scale = 1.08f;
    else if (k % 3 == 1) t.to.offset = {0, 14};
    else t.from.offset = {-20, 0}, t.to.offset = {20, 0};
    t.time = 0.05f * static_cast<float>(k);
    start_tween(card, t);
    card.motion->playing.back().time = 0.05f * static_cast<float>(k);
  }
  s.canvas->particles = ParticlesFacet{};
  s.canvas->particles->count = 300;
  if (particles) burst(*s.canvas, ParticlesFacet::Kind::confetti, 7);
  s.frame_ms();
  double total = 0;
  long long pieces = 0;
  for (auto _ : state) {
    s.advance(1.f / 60.f);
    if (particles && !s.canvas->particles->playing) burst(*s.canvas, ParticlesFacet::Kind::confetti, 7);
    pieces += particle_frame(*s.canvas->particles, {1080, 1920}).pieces;
    total += s.frame_ms();
  }
  const double n = static_cast<double>(state.iterations());
  goal(state, total / n, 4.0);
  state.counters["ms_per_frame"] = total / n;
  state.counters["pieces"] = static_cast<double>(pieces) / n;
  state.counters["drawn_fraction"] = s.shell.renderer().stats().last_drawn_fraction;
}
BENCHMARK(Goal_MotionFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The screen after a pop on every card, a press spring, a toast and a burst have all ended:
// nothing is painted again. Counted in frames painted over the run, against a goal of half a
// frame, so vs_goal is 0 when none was painted and at least 2 when one was.
void Goal_IdleAfterMotion(benchmark::State& state) {
  MotionScreen s;
  for (View* card : s.cards) play_motion(*card, Motion::pop);
  const auto& press = *facet_table().find("motion");
  press.press(*s.cards[0]);
  press.unpress(*s.cards[0]);
  s.canvas->toast = ToastFacet{"Foto salva · Photo saved", 0.5f, 0};
  burst(*s.canvas, ParticlesFacet::Kind::sparkles, 3);
  for (int k = 0; k < 120; ++k) {  // two seconds: everything has come to rest
    s.advance(1.f / 60.f);
    s.frame_ms();
  }
  const long long drawn = s.shell.renderer().stats().frames_drawn;
  for (auto _ : state) {
    s.advance(1.f / 60.f);
    s.frame_ms();
  }
  const double redrawn = static_cast<double>(s.shell.renderer().stats().frames_drawn - drawn);
  goal(state, redrawn, 0.5);
  state.counters["redrawn_frames"] = redrawn;
}
BENCHMARK(Goal_IdleAfterMotion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillo
