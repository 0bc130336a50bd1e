#include "base/unicode.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(Unicode, ValidatesUtf8) {
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA4 \xE2\x80\xA8"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_EQ(to_valid_utf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
}

// Cutting counts code points and never leaves half a sequence behind.
TEST(Unicode, CutsTextsAtWholeCodePoints) {
  struct Case {
    std::string_view text;
    std::size_t limit;
    std::string_view head;
  } cases[] = {
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 9, "abc"},
      {"", 1, ""},
      {"a\u00e9b", 2, "a\u00e9"},
      {"\u20ac\u20ac", 1, "\u20ac"},
      {"\U0001F600\U0001F600", 1, "\U0001F600"},
      {"x\U0001F600", 1, "x"},
      {"\xff\xfe", 1, "\xff"},      // a stray byte is one character
      {"\xe2\x82", 1, "\xe2\x82"},  // a truncated sequence is read as one
      {"abc", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(first_code_points(c.text, c.limit), c.head) << c.text << " " << c.limit;
  EXPECT_EQ(cut_with_ellipsis("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9\u2026");
  EXPECT_EQ(cut_with_ellipsis("\u00e9\u00e9", 2), "\u00e9\u00e9");
}

TEST(Unicode, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80 \t x y \xC2\xA0\n"), "x y");
  EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8B"
                                    "x"),
            "\xE2\x80\x8B"
            "x");  // zero-width space is not White_Space
  EXPECT_EQ(trim_unicode_whitespace("   "), "");
  EXPECT_EQ(trim_unicode_whitespace(""), "");
}

TEST(Unicode, UpperCasesFully) {
  EXPECT_EQ(to_upper_unicode("stra\xC3\x9F"
                             "e"),
            "STRASSE");
  EXPECT_EQ(ascii_lower("HeLLo \xC3\x84"), "hello \xC3\x84");
  EXPECT_TRUE(starts_with_ascii_nocase("HTTPS://x", "https://"));
  EXPECT_FALSE(starts_with_ascii_nocase("http", "https://"));
}

}  // namespace
}  // namespace velmorin
