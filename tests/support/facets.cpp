// Linked into every test program: the standard facet kinds are in the table, and worlds have
// Bullet's physics (the app's module), before any test builds a view tree or reads a scene
// document.
#include <gtest/gtest.h>

#include "platform/facets/standard.h"
#include "platform/world/bullet_physics.h"

namespace {

class StandardFacets : public ::testing::Environment {
 public:
  void SetUp() override {
    quillo::register_standard_facets();
    quillo::set_physics_maker(quillo::make_bullet_physics);
  }
};

// An object of the program itself (not of a library), so it is always linked and run.
[[maybe_unused]] ::testing::Environment* const standard_facets = ::testing::AddGlobalTestEnvironment(new StandardFacets);

}  // namespace
