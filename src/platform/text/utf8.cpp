#include "platform/text/utf8.h"

namespace quillo::text {

namespace {
// Length in bytes of the sequence starting at s[i], 1 for anything invalid.
size_t seq_len(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = 1;
  if (c >= 0xF0 && c <= 0xF4) n = 4;
  else if (c >= 0xE0) n = (c <= 0xEF) ? 3 : 1;
  else if (c >= 0xC2 && c <= 0xDF) n = 2;
  if (n == 1 || i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}
bool valid_at(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  return c < 0x80 || seq_len(s, i) > 1;
}
}  // namespace

size_t length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += seq_len(s, i)) ++n;
  return n;
}

size_t byte_offset(std::string_view s, size_t index) {
  size_t i = 0;
  for (size_t k = 0; k < index && i < s.size(); ++k) i += seq_len(s, i);
  return i;
}

std::string substr(std::string_view s, size_t start, size_t count) {
  const size_t b = byte_offset(s, start);
  if (count == std::string_view::npos) return std::string(s.substr(b));
  const size_t e = b + byte_offset(s.substr(b), count);
  return std::string(s.substr(b, e - b));
}

std::string first(std::string_view s, size_t n) { return substr(s, 0, n); }

std::string drop_last(std::string_view s, size_t n) {
  const size_t len = length(s);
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
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t n = seq_len(s, i);
    if (valid_at(s, i)) out.append(s.substr(i, n));
    else out.append("\xEF\xBF\xBD");
    i += n;
  }
  return out;
}

}  // namespace quillo::text
