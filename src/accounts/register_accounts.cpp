#include "platform/scene/registry.h"

namespace quillo {

void register_accounts(Registry&) {}

}  // namespace quillo
