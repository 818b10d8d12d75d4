// The one UTF-8 decoder: what is well formed, what becomes U+FFFD, and how characters are counted.

#include <gtest/gtest.h>

#include "platform/text/utf8.h"

namespace quillo {
namespace {

// Runs byte strings, well formed and not, through sanitize, length, invalid_at and valid, and
// checks that the four agree on where each ill-formed part begins and ends. The slicing functions
// are then held to the same boundaries, counted in characters. Last, next and append are tried one
// code point at a time.
const std::string kFffd = "\xEF\xBF\xBD";

struct Case {
  const char* what;
  std::string in;
  std::string clean;  // after sanitize
  size_t chars;
  // A byte offset, not a character index; npos when the whole string is well formed.
  size_t first_bad;
};

TEST(Utf8, IllFormedPartsBecomeOneReplacementEachAndCountAsOneCharacter) {
  // The expected text of n ill-formed parts. ED A0 80 needs three, as ED cannot be followed by A0,
  // but E2 82 is a good start cut short and needs one.
  const auto r = [](int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += kFffd;
    return s;
  };
  const size_t ok = std::string_view::npos;
  const Case cases[] = {
      {"ascii", "abc", "abc", 3, ok},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3, ok},
      {"the highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 1, ok},
      {"a surrogate", "a\xED\xA0\x80z", "a" + r(3) + "z", 5, 1},
      {"an overlong slash", "a\xE0\x80\xAFz", "a" + r(3) + "z", 5, 1},
      {"above U+10FFFF", "a\xF4\x90\x80\x80z", "a" + r(4) + "z", 6, 1},
      {"an overlong two-byte form", "\xC0\xAF", r(2), 2, 0},
      {"a stray continuation byte", "ab\x80", "ab" + r(1), 3, 2},
      {"a sequence cut short", "ok \xE2\x82", "ok " + r(1), 4, 3},
      {"a sequence cut by ASCII", "\xF0\x9F" "a", r(1) + "a", 2, 0},
      {"bytes that start nothing", "\xFE\xFF", r(2), 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text::sanitize(c.in), c.clean);
    EXPECT_EQ(text::length(c.in), c.chars);
    EXPECT_EQ(text::length(c.clean), c.chars);
    EXPECT_EQ(text::invalid_at(c.in), c.first_bad);
    EXPECT_EQ(text::valid(c.in), c.first_bad == ok);
    EXPECT_TRUE(text::valid(c.clean));
  }
}

TEST(Utf8, SlicingCountsCharactersOnTheSameBoundaries) {
  // The b is a literal of its own because \x80b would be read as one hex escape.
  const std::string s = "\xC3\xA9\xED\xA0\x80" "b";  // é, a surrogate's three parts, b
  EXPECT_EQ(text::first(s, 2), "\xC3\xA9\xED");
  EXPECT_EQ(text::substr(s, 3, 1), "\x80");
  EXPECT_EQ(text::pop_back(s), "\xC3\xA9\xED\xA0\x80");
  // A character index: b is at byte 5 but is character 4.
  EXPECT_EQ(text::find(s, "b"), 4u);
  EXPECT_EQ(text::length(s), 5u);
  EXPECT_EQ(text::byte_offset(s, 99), s.size());
}

TEST(Utf8, NextDecodesAndAppendEncodes) {
  const std::string s = "\xF0\x9F\x98\x80\xED\xA0\x80";
  size_t i = 0;
  EXPECT_EQ(text::next(s, i), 0x1F600);
  EXPECT_EQ(i, 4u);
  // An ill-formed part gives a negative value, yet i still moves past it.
  EXPECT_LT(text::next(s, i), 0);
  EXPECT_EQ(i, 5u);
  std::string out;
  for (char32_t cp : {char32_t{0x41}, char32_t{0xE9}, char32_t{0x20AC}, char32_t{0x1F600}, char32_t{0xD800}, char32_t{0x110000}})
    text::append(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + kFffd + kFffd);
}

}  // namespace
}  // namespace quillo
