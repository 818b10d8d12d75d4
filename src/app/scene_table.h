#pragma once
// Every scene of the app with its build index and document.

#include <string>
#include <vector>

#include "platform/scene/engine.h"

namespace quillo {

std::vector<SceneEntry> scene_table(const std::string& assets_dir);

}  // namespace quillo
