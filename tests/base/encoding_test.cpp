/*
 * Checks the hex and base64 codecs in both directions, including the texts that decoding must
 * refuse.
 */
#include "base/encoding.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(Hex, AppendsLowerCaseAfterExistingText) {
  std::string out = "id:";
  const std::uint8_t bytes[] = {0, 15, 16, 255};
  append_hex_lower(bytes, out);
  EXPECT_EQ(out, "id:000f10ff");
  append_hex_lower({}, out);
  EXPECT_EQ(out, "id:000f10ff");
  EXPECT_EQ(decode_hex("000F10ff"), Bytes({0, 15, 16, 255}));
  // Three digits leave half a byte, so the text is refused, not padded.
  EXPECT_FALSE(decode_hex("abc"));
  EXPECT_FALSE(decode_hex("zz"));
}

TEST(Base64, RoundTripsAndRefusesNonCanonicalText) {
  // Lengths 0 to 6 cover each remainder modulo 3 twice, and so each form of padding.
  for (std::string_view text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    auto bytes = as_bytes(text);
    auto std64 = encode_base64(bytes);
    auto url64 = encode_base64url(bytes);
    EXPECT_EQ(decode_base64(std64), Bytes(bytes.begin(), bytes.end())) << text;
    EXPECT_EQ(decode_base64url(url64), Bytes(bytes.begin(), bytes.end())) << text;
  }
  EXPECT_EQ(encode_base64(as_bytes("foob")), "Zm9vYg==");
  EXPECT_EQ(encode_base64url(as_bytes("foob")), "Zm9vYg");
  // The bits group as 111110, 111111 and 1111 plus two zeros, that is 62, 63 and 60. The first two
  // are where the URL alphabet differs.
  const std::uint8_t high[] = {0xfb, 0xff};
  EXPECT_EQ(encode_base64url(high), "-_8");
  EXPECT_FALSE(decode_base64url("Zm9vYg=="));  // padding
  EXPECT_FALSE(decode_base64url("Zm9vYh"));    // non-zero spare bits
  EXPECT_FALSE(decode_base64url("Zm9v Yg"));
  EXPECT_FALSE(decode_base64url("Z"));
  EXPECT_FALSE(decode_base64("Zm9vYg"));  // standard form needs its padding
}

}  // namespace
}  // namespace velmorin
