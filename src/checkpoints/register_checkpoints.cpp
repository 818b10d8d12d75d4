#include "platform/scene/registry.h"

namespace quillo {

void register_checkpoints(Registry&) {}

}  // namespace quillo
