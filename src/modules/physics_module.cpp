/*
 * Exports the module table whose factory makes the Bullet physics; the static table outlives the
 * call.
 */
#include "modules/modules.h"
#include "platform/world/bullet_physics.h"

extern "C" __attribute__((visibility("default"))) const quillo::PhysicsModule* quillo_module_physics() {
  static const quillo::PhysicsModule m{quillo::kModulesAbi, &quillo::make_bullet_physics};
  return &m;
}
