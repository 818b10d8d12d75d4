#pragma once
// Reading the values of a scene document: each reader checks what it reads and fails with
// "$.json.path: expected …", which the loader puts after the file's name. Shared by the loader
// and the facets' parse hooks, so every key of a document reads and fails alike.

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/scene/geometry.h"

namespace quillo::doc {

using nlohmann::json;

// Views in one document, pieces expanded: a bound on what a document can make the app build.
inline constexpr size_t kMaxViews = 20000;

struct LayoutError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& path, const std::string& expected);
// A value as a document shows it, cut to a readable length.
std::string describe(const json& j);

float num(const json& j, const std::string& path);
bool boolean(const json& j, const std::string& path);
std::string str(const json& j, const std::string& path);
Vec2 vec2(const json& j, const std::string& path);
// A point in a box, by name ("top-left") or as [x, y] from 0 to 1.
Vec2 anchor_value(const json& j, const std::string& path);
// "#RRGGBB" or "#RRGGBBAA".
Color color(const json& j, const std::string& path);
// An object whose keys are all allowed ones (keys starting with '_' are notes for people).
void check_keys(const json& obj, const std::string& path, std::initializer_list<const char*> allowed);
template <class C>
void check_keys_in(const json& obj, const std::string& path, const C& allowed);

template <class F>
void each(const json& obj, const char* key, F&& fn) {
  if (obj.contains(key)) fn(obj.at(key));
}

// The unknown-key failure for `key` under `path`, listing what is allowed.
[[noreturn]] void fail_unknown_key(const std::string& path, const std::string& key, const std::string& allowed_list);

template <class C>
void check_keys_in(const json& obj, const std::string& path, const C& allowed) {
  if (!obj.is_object()) fail(path, "expected an object, found " + describe(obj));
  for (const auto& [k, v] : obj.items()) {
    if (!k.empty() && k[0] == '_') continue;  // notes for people
    bool ok = false;
    for (const auto& a : allowed) ok = ok || k == a;
    if (!ok) {
      std::string list;
      for (const auto& a : allowed) list += std::string(list.empty() ? "" : ", ") + std::string(a);
      fail_unknown_key(path, k, list);
    }
  }
}

}  // namespace quillo::doc
