#pragma once
// Text rules count characters (code points), never bytes. Everything that slices text goes here.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillo::text {

// Number of code points; an invalid byte counts as one character.
size_t length(std::string_view s);
// Byte offset of code point `index` (or s.size() when past the end).
size_t byte_offset(std::string_view s, size_t index);
// `count` characters starting at character `start` (clipped to the text).
std::string substr(std::string_view s, size_t start, size_t count = std::string_view::npos);
// The first `n` characters.
std::string first(std::string_view s, size_t n);
// The text without its last `n` characters (empty when it has fewer).
std::string drop_last(std::string_view s, size_t n);
// Character position of the first occurrence of `needle`, or npos.
size_t find(std::string_view s, std::string_view needle);
bool contains(std::string_view s, std::string_view needle);
bool ends_with(std::string_view s, std::string_view suffix);
// Drops the last character (for backspace).
std::string pop_back(std::string_view s);
// Replaces invalid UTF-8 with U+FFFD so fonts and JSON never choke.
std::string sanitize(std::string_view s);

}  // namespace quillo::text
