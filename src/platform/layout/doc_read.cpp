/*
 * Turns single JSON values of a document into typed values, or stops the load with a LayoutError
 * that carries the value's path. The readers check the JSON type before they convert, so a wrong
 * value ends in fail(), with describe() showing what was found, and not in an exception of the
 * JSON library. fail() does not return, so the lines after a check can rely on it.
 */
#include "platform/layout/doc_read.h"

#include <map>
#include <vector>

#include "platform/text/utf8.h"

namespace quillo::doc {

void fail(const std::string& path, const std::string& expected) { throw LayoutError(path + ": " + expected); }

void fail_unknown_key(const std::string& path, const std::string& key, const std::string& allowed_list) {
  fail(path + "." + key, "unknown key; expected one of: " + allowed_list);
}

std::string describe(const json& j) {
  std::string d = j.dump();
  if (text::length(d) > 40) d = text::first(d, 40) + "…";
  return d;
}

float num(const json& j, const std::string& path) {
  if (!j.is_number()) fail(path, "expected a number, found " + describe(j));
  return j.get<float>();
}

bool boolean(const json& j, const std::string& path) {
  if (!j.is_boolean()) fail(path, "expected true or false, found " + describe(j));
  return j.get<bool>();
}

std::string str(const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, "expected a text, found " + describe(j));
  return text::sanitize(j.get<std::string>());
}

Vec2 vec2(const json& j, const std::string& path) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
    fail(path, "expected an array of two numbers, found " + describe(j));
  return {j[0].get<float>(), j[1].get<float>()};
}

// The vertical axis runs from 0 at the bottom to 1 at the top, so "top-left" is (0, 1).
Vec2 anchor_value(const json& j, const std::string& path) {
  if (j.is_string()) {
    static const std::map<std::string, Vec2> named = {
        {"center", {0.5f, 0.5f}}, {"top", {0.5f, 1}},       {"bottom", {0.5f, 0}},   {"left", {0, 0.5f}},
        {"right", {1, 0.5f}},     {"top-left", {0, 1}},     {"top-right", {1, 1}},   {"bottom-left", {0, 0}},
        {"bottom-right", {1, 0}}};
    auto it = named.find(j.get<std::string>());
    if (it == named.end())
      fail(path, "expected center, top, bottom, left, right, top-left, top-right, bottom-left or bottom-right, found " +
                     describe(j));
    return it->second;
  }
  return vec2(j, path);
}

Color color(const json& j, const std::string& path) {
  // Anything but a string becomes an empty text, which fails the length check before s[0] is
  // compared.
  const std::string s = j.is_string() ? j.get<std::string>() : std::string();
  if (!(s.size() == 7 || s.size() == 9) || s[0] != '#' ||
      s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    fail(path, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found " + describe(j));
  const uint32_t v = static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
  if (s.size() == 7) return Color::hex(v);
  // Eight digits put alpha in the lowest byte: "#11223380" gives the colour 0x112233 and the alpha
  // 0x80.
  return Color::hex(v >> 8, static_cast<uint8_t>(v & 0xFF));
}

void check_keys(const json& obj, const std::string& path, std::initializer_list<const char*> allowed) {
  check_keys_in(obj, path, allowed);
}

}  // namespace quillo::doc
