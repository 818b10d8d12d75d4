/*
 * Measures, slices, searches and repairs UTF-8 text with one decoder. Lengths, offsets and slices
 * step through `next`, so they agree on how an ill-formed part counts. `find` searches bytes and
 * turns the result into a character position afterwards. No offsets are kept, so reaching a
 * character walks the text from its start.
 */
#include "platform/text/utf8.h"

#include <cstring>

#include <unicode/utf8.h>

namespace quillo::text {

int32_t next(std::string_view s, size_t& i) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const size_t n = s.size();
  UChar32 c = 0;
  U8_NEXT(p, i, n, c);
  return c;
}

size_t invalid_at(std::string_view s) {
  const size_t size = s.size();
  for (size_t i = 0; i < size;) {
    // Runs of ASCII, eight bytes at a time: records and logs are mostly ASCII.
    for (uint64_t w = 0; i + 8 <= size; i += 8) {
      std::memcpy(&w, s.data() + i, 8);
      // A byte outside ASCII has its top bit set, whatever the byte order. Breaking skips the +=
      // 8, so the loop below walks up to that byte.
      if (w & 0x8080808080808080ULL) break;
    }
    while (i < size && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    if (i == size) break;
    const size_t at = i;
    if (next(s, i) < 0) return at;
  }
  return std::string_view::npos;
}

bool valid(std::string_view s) { return invalid_at(s) == std::string_view::npos; }

void append(std::string& out, char32_t cp) {
  // The append macro below does no checking, so bad values must be replaced first.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  uint8_t buf[U8_MAX_LENGTH];
  size_t n = 0;
  U8_APPEND_UNSAFE(buf, n, cp);
  out.append(reinterpret_cast<const char*>(buf), n);
}

size_t length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) next(s, i);
  return n;
}

size_t byte_offset(std::string_view s, size_t index) {
  size_t i = 0;
  for (size_t k = 0; k < index && i < s.size(); ++k) next(s, i);
  return i;
}

std::string substr(std::string_view s, size_t start, size_t count) {
  const size_t b = byte_offset(s, start);
  if (count == std::string_view::npos) return std::string(s.substr(b));
  // Counted from b: in "aéb", start 1 and count 1 give b = 1 and e = 1 + 2 = 3, the two bytes of
  // é.
  const size_t e = b + byte_offset(s.substr(b), count);
  return std::string(s.substr(b, e - b));
}

std::string first(std::string_view s, size_t n) { return substr(s, 0, n); }

std::string drop_last(std::string_view s, size_t n) {
  const size_t len = length(s);
  // Also keeps len - n from wrapping around.
  if (n >= len) return {};
  return first(s, len - n);
}

size_t find(std::string_view s, std::string_view needle) {
  const size_t b = s.find(needle);
  if (b == std::string_view::npos) return std::string_view::npos;
  return length(s.substr(0, b));
}

bool contains(std::string_view s, std::string_view needle) { return s.find(needle) != std::string_view::npos; }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string pop_back(std::string_view s) { return drop_last(s, 1); }

std::string sanitize(std::string_view s) {
  size_t bad = invalid_at(s);
  if (bad == std::string_view::npos) return std::string(s);
  std::string out(s.substr(0, bad));
  // A one-byte bad part grows to three bytes, so the 8 spare bytes cover four of them before the
  // string may have to grow.
  out.reserve(s.size() + 8);
  for (size_t i = bad; i < s.size();) {
    const size_t at = i;
    if (next(s, i) < 0) append(out, kReplacement);
    else out.append(s.substr(at, i - at));
  }
  return out;
}

}  // namespace quillo::text
