// Scene documents: any text is built into a scene or refused with a message, never a crash; a
// scene that builds is opened with the app's components and runs a few frames.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/register_all.h"
#include "app/scene_table.h"
#include "platform/files/files.h"
#include "platform/layout/loader.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "platform/world/bullet_physics.h"

namespace {

struct World {
  World() : files("", QUILLO_SOURCE_ASSETS) {
    quillo::register_all(registry);
    quillo::set_physics_maker(quillo::make_bullet_physics);  // the app's physics module
    quillo::Services services;
    services.files = &files;  // pieces come from the packaged assets; there is no data folder
    engine = std::make_unique<quillo::Engine>(services, registry, quillo::scene_table(), quillo::Vec2{1080, 1920},
                                              quillo::app_engine_config());
  }
  quillo::Files files;
  quillo::Registry registry;
  std::unique_ptr<quillo::Engine> engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
  if (doc.is_discarded()) return 0;
  std::string error;
  auto scene = quillo::build_scene(*w.engine, doc, "fuzz", &error);
  if (!scene) return 0;
  w.engine->adopt(std::move(scene));
  for (int k = 0; k < 3; ++k) w.engine->frame(1.f / 60.f);
  return 0;
}
