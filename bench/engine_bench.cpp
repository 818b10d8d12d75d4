// One frame of the engine without rendering, on a scene the size of a busy screen.

#include <benchmark/benchmark.h>

#include <memory>

#include "platform/log/log.h"
#include "app/scene_table.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "platform/settings/settings.h"

namespace quillo {
namespace {

class Busy : public Component {
 public:
  View* target = nullptr;
  float t = 0;
  void Start() override { StartCoroutine(Tick()); }
  void Update(float dt) override {
    t += dt;
    if (target) target->rotation = t;
  }
  Step Tick() {
    for (;;) co_await seconds(0.25);
  }
};

void BM_EngineFrameUpdate(benchmark::State& state) {
  MemoryLog log;
  Settings settings;
  Services services;
  services.log = &log;
  services.settings = &settings;
  Registry registry;
  registry.add<Busy>("Busy");
  Engine engine(services, registry, {}, {1080, 1920}, app_engine_config());
  // 2,000 views in 50 panels of 40, one component with a timed step on each panel.
  auto scene = std::make_unique<Scene>(engine, "bench", 0);
  auto canvas = std::make_unique<View>("Canvas");
  canvas->canvas = true;
  std::vector<View*> panels;
  for (int p = 0; p < 50; ++p) {
    auto panel = std::make_unique<View>("panel" + std::to_string(p));
    panel->image = ImageFacet{};
    if (p % 5 == 0) panel->arrange = ArrangeFacet{};
    for (int k = 0; k < 39; ++k) {
      auto v = std::make_unique<View>("v" + std::to_string(k));
      if (k % 3 == 0) v->text = TextFacet{"label", 48};
      if (k % 3 == 1) v->button = ButtonFacet{};
      if (k % 7 == 0) v->animator = AnimatorFacet{};
      panel->add_child(std::move(v));
    }
    panels.push_back(canvas->add_child(std::move(panel)));
  }
  View* root = scene->add_root(std::move(canvas));
  for (View* p : panels) {
    auto* c = static_cast<Busy*>(scene->add_component(std::make_unique<Busy>(), *p, "Busy", p->name));
    c->target = p->child(0);
  }
  benchmark::DoNotOptimize(root);
  engine.adopt(std::move(scene));
  engine.frame(1.f / 60.f);
  // No renderer is attached: this is the update part of a frame.
  for (auto _ : state) engine.frame(1.f / 60.f);
  state.counters["views"] = 2000;
  state.counters["components"] = 50;
}
BENCHMARK(BM_EngineFrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillo
