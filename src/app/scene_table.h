#pragma once
// Every scene of the app with its build index and document (named inside the packaged assets).

#include <string>
#include <vector>

#include "platform/scene/engine.h"

namespace quillo {

std::vector<SceneEntry> scene_table();

}  // namespace quillo
