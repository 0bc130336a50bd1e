// The wiping JSON reader used for agent replies and the stored pairing.
#include "passwords/secret_json.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

// Nesting may go 64 levels deep and no deeper. The refused UTF-8 covers a cut-off sequence (C3),
// an overlong slash (C0 AF), a surrogate written as bytes (ED A0 80) and F4 90 80 80, which would
// be U+110000, one past the last code point. Form feed is no JSON white space, and a surrogate
// escape needs its other half.
TEST(SecretJsonReader, AcceptsAndRefusesLikeStrictJson) {
  std::string deep_ok = std::string(64, '[') + std::string(64, ']');
  std::string too_deep = std::string(65, '[') + std::string(65, ']');
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {
      {"{}", true},
      {" \t\r\n[1, -2, 3.5, 1e3, true, false, null, \"x\"] \n", true},
      {R"({"a":{"b":[{}]}})", true},
      {deep_ok, true},
      {too_deep, false},
      {"", false},
      {"   ", false},
      {"\xEF\xBB\xBF{}", false},
      {"{} {}", false},
      {"{}\f", false},
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"{'a':1}", false},
      {"01", false},
      {"-", false},
      {"1.", false},
      {".5", false},
      {"1e", false},
      {"+1", false},
      {"tru", false},
      {"nul", false},
      {"\"unterminated", false},
      {"\"tab\there\"", false},
      {R"("\x")", false},
      {R"("\u12")", false},
      {R"("\ud800")", false},
      {R"("\udc00")", false},
      {R"("\ud800\u0041")", false},
      {"\"\xC3\xA9\"", true},
      {"\"\xF0\x9F\x98\x80\"", true},
      {"\"\xC3\"", false},
      {"\"\xC0\xAF\"", false},
      {"\"\xED\xA0\x80\"", false},
      {"\"\xF4\x90\x80\x80\"", false},
      {"\"\xFF\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_secret_json(c.text).has_value(), c.accepted) << c.text;
}

TEST(SecretJsonReader, StringsAndEscapes) {
  // The raw literal hands the backslashes to the parser untouched. The pair d83d, de00 joins as
  // 0x10000 + (0x3d << 10) + 0x200 = 0x1F600, which is F0 9F 98 80 in UTF-8.
  auto value = parse_secret_json(R"("a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\ude00")");
  ASSERT_TRUE(value && value->as_string());
  EXPECT_EQ(value->as_string()->view(), "a\"b\\c/d\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(SecretJsonReader, IntegersWithinSigned64BitsOnly) {
  struct Case {
    std::string_view text;
    // Empty marks a number that must still parse but not as an integer.
    std::optional<std::int64_t> integer;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"2.5", std::nullopt},
      {"1.0", std::nullopt},
      {"1E2", std::nullopt},
  };
  for (const auto& c : cases) {
    auto value = parse_secret_json(c.text);
    ASSERT_TRUE(value) << c.text;
    const std::int64_t* integer = value->as_integer();
    EXPECT_EQ(integer != nullptr, c.integer.has_value()) << c.text;
    if (integer && c.integer) {
      EXPECT_EQ(*integer, *c.integer);
    }
    // Out-of-range numbers are kept as another kind instead of failing the parse. Spelling
    // decides, not value: 1.0 and 1E2 are whole numbers, yet the fraction or exponent puts them
    // here.
    if (!c.integer) {
      EXPECT_TRUE(std::holds_alternative<JsonOtherNumber>(value->value)) << c.text;
    }
  }
}

TEST(SecretJsonReader, ObjectsKeepOrderAndRepeatedNames) {
  auto value = parse_secret_json(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(value && value->as_object());
  const auto& members = *value->as_object();
  // Fatal on a mismatch, since the indexing below needs three members.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].name, "b");
  EXPECT_EQ(members[1].name, "a");
  EXPECT_EQ(members[2].name, "b");
  EXPECT_EQ(*members[2].value.as_integer(), 3);
}

}  // namespace
}  // namespace velmorin
