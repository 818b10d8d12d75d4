#pragma once
// The "world" section of a scene document: camera, gravity and objects.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace quillo {

class Scene;
class View;

// Throws std::runtime_error("path: what was expected") on bad input. `view_keys` applies the
// view keys an object may carry ("active", "animator") to its host view.
void load_world(Scene& scene, const nlohmann::json& world, const std::string& path,
                const std::function<void(View&, const nlohmann::json&, const std::string&)>& view_keys);

}  // namespace quillo
