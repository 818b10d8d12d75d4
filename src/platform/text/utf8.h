#pragma once
// Text rules count characters (code points), never bytes. Everything that slices or decodes
// text goes here: one UTF-8 decoder for the whole tree (ICU's).
//
// Well formed is RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF. An
// ill-formed sequence counts as one character for each of its maximal parts (a lone E2 82 is
// one, ED A0 80 is three), which is what it becomes on the way out: one U+FFFD each.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillo::text {

inline constexpr char32_t kReplacement = 0xFFFD;

// The code point at byte `i` (which must be < s.size()), moving `i` past it; -1 (with `i` past
// the maximal ill-formed part) when no well-formed sequence starts there.
int32_t next(std::string_view s, size_t& i);
// Byte offset of the first ill-formed sequence, or npos.
size_t invalid_at(std::string_view s);
bool valid(std::string_view s);
// Appends the UTF-8 of `cp`; a surrogate or a value above U+10FFFF is written as U+FFFD.
void append(std::string& out, char32_t cp);

// Number of characters.
size_t length(std::string_view s);
// Byte offset of character `index` (or s.size() when past the end).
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
// Replaces every ill-formed part with U+FFFD, so fonts, JSON and records never choke.
std::string sanitize(std::string_view s);

}  // namespace quillo::text
