// The standard facet kinds, in the table before any benchmark builds views, and Bullet's
// physics for the worlds (the app's module).
#include "platform/facets/standard.h"
#include "platform/world/bullet_physics.h"

namespace {

[[maybe_unused]] const bool standard_facets = [] {
  quillo::register_standard_facets();
  quillo::set_physics_maker(quillo::make_bullet_physics);
  return true;
}();

}  // namespace
