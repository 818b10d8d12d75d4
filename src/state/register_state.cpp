#include "platform/scene/registry.h"

namespace quillo {

void register_state(Registry&) {}

}  // namespace quillo
