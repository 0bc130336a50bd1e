#include "base/unicode.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(Unicode, ValidatesUtf8) {
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA4 \xE2\x80\xA8"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Unicode, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80 \t x y \xC2\xA0\n"), "x y");
  EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // zero-width space is not White_Space
  EXPECT_EQ(trim_unicode_whitespace("   "), "");
  EXPECT_EQ(trim_unicode_whitespace(""), "");
}

TEST(Unicode, UpperCasesFully) {
  EXPECT_EQ(to_upper_unicode("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(ascii_lower("HeLLo \xC3\x84"), "hello \xC3\x84");
  EXPECT_TRUE(starts_with_ascii_nocase("HTTPS://x", "https://"));
  EXPECT_FALSE(starts_with_ascii_nocase("http", "https://"));
}

}  // namespace
}  // namespace velmorin
