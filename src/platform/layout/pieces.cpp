/*
 * Replaces view objects that name a piece with a copy of that piece's JSON, changed by the
 * overrides beside the name. expand_pieces() walks views and templates with a work list, lets
 * Pieces::expand() build each replacement and then goes on into the children, so pieces named
 * there are expanded too. Parsed piece files are cached for one document's run. A failure part way
 * leaves the document partly expanded, as views are replaced in place.
 */
#include "platform/layout/pieces.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/layout/doc_read.h"
#include "platform/scene/facet.h"

namespace quillo {

namespace {

using nlohmann::json;

using doc::each;
using doc::fail;
using doc::kMaxViews;
using doc::str;

// `over` onto `base`: objects merge key by key, anything else replaces.
void merge_view_keys(json& base, const json& over) {
  // Null does not remove a key here, as it would in a JSON merge patch: it is stored like other
  // plain values. Arrays are replaced whole.
  for (const auto& [k, v] : over.items()) {
    // A string changes only the words: "Hi" onto {"text": "Old", "size": 40} gives {"text": "Hi",
    // "size": 40}. Without this case the string would replace the object and lose the size.
    if (k == "text" && v.is_string() && base.contains("text") && base["text"].is_object()) {
      base["text"]["text"] = v;
    } else if (v.is_object() && base.contains(k) && base[k].is_object()) {
      merge_view_keys(base[k], v);
    } else {
      base[k] = v;
    }
  }
}

// The result points into `view` and holds while its children array is not changed. Null covers no
// children, no match and a name used twice; expand() reports them alike.
json* find_json_child(json& view, const std::string& name) {
  if (!view.is_object() || !view.contains("children") || !view["children"].is_array()) return nullptr;
  json* found = nullptr;
  for (auto& c : view["children"])
    if (c.is_object() && c.contains("name") && c["name"] == name) {
      if (found) return nullptr;  // two of that name: the path is not clear
      found = &c;
    }
  return found;
}

class Pieces {
 public:
  explicit Pieces(const Files* files) : files_(files) {}

  // The order counts: root keys, then "set", then "children". Added children come last, so a "set"
  // path cannot reach them.
  json expand(const json& ref, const std::string& path) {
    std::vector<std::string_view> keys = {"piece", "set", "children", "name", "active", "position", "size", "pivot",
                                          "anchor", "stretch", "stretch_x", "scale", "rotation", "clip", "blocks_input"};
    for (const FacetKind* k : facet_table().kinds())
      if (k->in_pieces()) keys.push_back(k->key());
    doc::check_keys_in(ref, path, keys);
    // A copy, because load() returns the cached JSON and the next use of the same piece must start
    // from the file's values.
    json out = load(str(ref.at("piece"), path + ".piece"), path + ".piece");
    for (const auto& [k, v] : ref.items())
      if (k != "piece" && k != "set" && k != "children" && (k.empty() || k[0] != '_')) merge_view_keys(out, json::object({{k, v}}));
    each(ref, "set", [&](const json& set) {
      if (!set.is_object()) fail(path + ".set", "expected an object of view path inside the piece → properties");
      for (const auto& [p, props] : set.items()) {
        json* at = &out;
        size_t from = 0;
        // "card/title" (10 characters) looks up "card" and sets from to 5, then "title" and sets
        // it to 11, which ends the loop. The <= makes an empty path or a trailing slash look for a
        // view named "" instead of being passed over.
        while (at && from <= p.size()) {
          const size_t slash = std::min(p.find('/', from), p.size());
          at = find_json_child(*at, p.substr(from, slash - from));
          from = slash + 1;
        }
        if (!at) fail(path + ".set." + p, "expected a view path inside the piece, found \"" + p + "\" (no such view)");
        if (props.is_string()) {
          if (!at->contains("text")) fail(path + ".set." + p, "a text alone needs a view that shows text");
          merge_view_keys(*at, json::object({{"text", props}}));
        } else {
          if (!props.is_object()) fail(path + ".set." + p, "expected a text or an object of view properties");
          if (props.contains("name")) fail(path + ".set." + p + ".name", "views inside a piece keep their names");
          merge_view_keys(*at, props);
        }
      }
    });
    each(ref, "children", [&](const json& ch) {
      if (!ch.is_array()) fail(path + ".children", "expected an array of views");
      if (!out.contains("children")) out["children"] = json::array();
      for (const auto& c : ch) out["children"].push_back(c);
    });
    return out;
  }

 private:
  // The returned reference outlives later insertions, since std::map does not move its entries. A
  // piece is cached only once it has passed the checks below.
  const json& load(const std::string& name, const std::string& path) {
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second;
    // With no slash or dot in the name, the path built below stays inside scenes/pieces.
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
      fail(path, "expected a piece name of small letters, digits and _, found \"" + name + "\"");
    const std::string file = "scenes/pieces/" + name + ".json";
    const auto text = files_ ? files_->read_asset_text(file) : std::nullopt;
    if (!text) fail(path, "no piece \"" + name + "\" (expected the packaged file " + file + ")");
    json j;
    try {
      j = json::parse(*text);
    } catch (const json::parse_error& e) {
      fail(path, "the piece \"" + name + "\" is not a JSON document (" + e.what() + ")");
    }
    if (!j.is_object() || !j.contains("name")) fail(path, "the piece \"" + name + "\" must be one view with a name");
    bool nested = false;
    // Searches the root and its descendants. A piece that could name itself, directly or through
    // another, would be expanded without end.
    std::vector<const json*> work{&j};
    while (!work.empty() && !nested) {
      const json* v = work.back();
      work.pop_back();
      nested = v->is_object() && v->contains("piece");
      if (v->is_object() && v->contains("children") && v->at("children").is_array())
        for (const auto& c : v->at("children")) work.push_back(&c);
    }
    if (nested) fail(path, "the piece \"" + name + "\" names another piece; pieces are built from plain views");
    return cache_.emplace(name, std::move(j)).first->second;
  }

  const Files* files_;
  std::map<std::string, json> cache_;
};

}  // namespace

void expand_pieces(json& doc, const Files* files) {
  Pieces pieces(files);
  struct Work {
    json* j;
    std::string path;
  };
  // Holds pointers into `doc`. They stay valid because a view is replaced where it stands and its
  // children are pushed only after that.
  std::vector<Work> work;
  if (doc.is_object() && doc.contains("views") && doc["views"].is_array())
    for (size_t k = 0; k < doc["views"].size(); ++k) work.push_back({&doc["views"][k], "$.views[" + std::to_string(k) + "]"});
  if (doc.is_object() && doc.contains("templates") && doc["templates"].is_object())
    for (auto& [name, v] : doc["templates"].items()) work.push_back({&v, "$.templates." + name});
  size_t count = 0;
  while (!work.empty()) {
    Work w = std::move(work.back());
    work.pop_back();
    // Views brought in by pieces count too, so the limit holds for the expanded document.
    if (++count > kMaxViews) fail(w.path, "too many views (at most " + std::to_string(kMaxViews) + ")");
    if (w.j->is_object() && w.j->contains("piece")) *w.j = pieces.expand(*w.j, w.path);
    if (w.j->is_object() && w.j->contains("children") && (*w.j)["children"].is_array()) {
      json& ch = (*w.j)["children"];
      for (size_t k = 0; k < ch.size(); ++k) work.push_back({&ch[k], w.path + ".children[" + std::to_string(k) + "]"});
    }
  }
}

}  // namespace quillo
