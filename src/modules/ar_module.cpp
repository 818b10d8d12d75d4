/*
 * Exports the module table whose factory builds an ImageTracker.
 */
#include "modules/modules.h"
#include "platform/ar/image_tracker.h"

namespace {

// Needed because the table holds a plain function pointer returning the base type.
std::unique_ptr<quillo::TargetTracker> tracker(const quillo::Picture& target, double width_units) {
  return std::make_unique<quillo::ImageTracker>(target, width_units);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const quillo::ArModule* quillo_module_ar() {
  static const quillo::ArModule m{quillo::kModulesAbi, &tracker};
  return &m;
}
