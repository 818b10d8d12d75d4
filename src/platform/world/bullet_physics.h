#pragma once
// Bullet's rigid bodies: what the tests, benchmarks and the app's physics module use.

#include <memory>

#include "platform/world/physics.h"

namespace quillo {

std::unique_ptr<Physics> make_bullet_physics();

}  // namespace quillo
