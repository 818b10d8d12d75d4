#pragma once
// How scene documents are written, with the standard pieces (message box, loading, top bar):
// docs/scene_documents.md
// Scene documents (JSON) → views, templates, components, bindings. A document is checked
// whole before its scene opens; an error names the file, the JSON path and what was expected.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace quillo {

class Engine;
class Scene;
struct SceneEntry;

std::unique_ptr<Scene> load_scene_document(Engine& engine, const SceneEntry& entry, std::string* error);
std::unique_ptr<Scene> build_scene(Engine& engine, const nlohmann::json& doc, const std::string& file,
                                   std::string* error);

// "${setting:key}" parts of a text replaced by the setting's value.
std::string expand_settings(const std::string& text, const class Settings* settings);

}  // namespace quillo
