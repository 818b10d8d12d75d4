#pragma once
// Pieces: views shared by many documents (message box, loading, top bar), kept once as the
// packaged files scenes/pieces/<name>.json and named from a document with overrides:
//   { "piece": "top_bar", "name": "barra_superior", "image": {"color": "#8E5CF2"},
//     "set": { "titulo": "Checkpoints", "home": {"active": true} }, "children": [ ...more ] }
// Keys beside "piece" change the piece's root (objects such as "text" or "image" are merged key
// by key), "set" changes views inside it by path (a text alone sets that view's text), and
// "children" are added after the piece's own.

#include <nlohmann/json.hpp>

namespace quillo {

class Files;

// Replaces every piece named in the document's views and templates by its expansion; a wrong
// reference fails as the loader's readers do (doc::LayoutError with its JSON path).
void expand_pieces(nlohmann::json& doc, const Files* files);

}  // namespace quillo
