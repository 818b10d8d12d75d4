#pragma once
// Every scene of the app with its build index and document (named inside the packaged assets).

#include <string>
#include <vector>

#include "platform/scene/engine.h"

namespace quillo {

std::vector<SceneEntry> scene_table();

// The app's screens: documents are laid out on a 1536 × 2048 canvas, and these screen widths
// are tablets (their documents' "tablet" overrides apply).
EngineConfig app_engine_config();

}  // namespace quillo
