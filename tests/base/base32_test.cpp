// Crockford base 32: most significant bit first, lenient when reading.
#include "base/base32.h"

#include <gtest/gtest.h>

#include <array>

#include "base/encoding.h"

namespace velmorin {
namespace {

// Decodes into a buffer of room bytes and cuts it to the size reported. Empty bytes mean success
// with nothing decoded; nullopt means the text was refused or didn't fit.
std::optional<Bytes> decode(std::string_view text, std::size_t room = 64) {
  Bytes out(room);
  auto size = decode_crockford_base32(text, out);
  if (!size) return std::nullopt;
  out.resize(*size);
  return out;
}

TEST(CrockfordBase32, EncodesMostSignificantBitFirst) {
  struct Case {
    Bytes bytes;
    std::string_view text;
  };
  const Case cases[] = {
      {{}, ""},
      {{0x00}, "00"},
      {{0xff}, "ZW"},  // 11111 111(00)
      {{0x08}, "10"},  // 00001 000(00)
      {{0xff, 0xff, 0xff, 0xff, 0xff}, "ZZZZZZZZ"},
      {{0x21, 0x08, 0x42, 0x10, 0x84}, "44444444"},
      {{'f', 'o', 'o', 'b', 'a'}, "CSQPYRK1"},
  };
  // Each row is read in both directions, and the length function must agree with the text: five
  // bytes are 40 bits, so eight characters.
  for (const Case& c : cases) {
    EXPECT_EQ(encode_crockford_base32(c.bytes), c.text);
    EXPECT_EQ(crockford_base32_length(c.bytes.size()), c.text.size());
    EXPECT_EQ(decode(c.text), c.bytes) << c.text;
  }
}

TEST(CrockfordBase32, ReadsLeniently) {
  const Bytes foo_ba = {'f', 'o', 'o', 'b', 'a'};
  // I, L and l are read as 1, and hyphens and white space are skipped.
  for (std::string_view typed : {"csqpyrk1", "CSQP-YRK1", " CSQP\tYRKI\r\n", "CSQPYRKL", "CSQPYRKl"})
    EXPECT_EQ(decode(typed), foo_ba) << typed;
  EXPECT_EQ(decode("oO"), decode("00"));
  // Bits after the last whole byte are ignored, whatever they are.
  EXPECT_EQ(decode("ZZ"), (Bytes{0xff}));
  // One character holds five bits, too few for a byte, yet it is accepted.
  EXPECT_EQ(decode("Z"), Bytes{});
}

TEST(CrockfordBase32, RefusesOtherCharactersAndOverlongTexts) {
  // The explicit length keeps the NUL in the last text, where a plain literal would end.
  const std::string_view refused[] = {"U0", "u0", "0_", "0.", "0=", "0\xc3\x80", std::string_view("0\0", 2)};
  for (std::string_view bad : refused) EXPECT_FALSE(decode(bad)) << bad;
  // Four characters are 20 bits, so two whole bytes. A smaller buffer is refused, not filled
  // partway.
  EXPECT_TRUE(decode("ZZZZ", 2));
  EXPECT_FALSE(decode("ZZZZ", 1));
}

}  // namespace
}  // namespace velmorin
