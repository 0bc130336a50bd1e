// Recovery codes and the stored key text.
#include "sync/recovery_code.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "sync/crypto.h"
#include "sync/support.h"

namespace velmorin {
namespace {

using sync_test::counting_key;

// Written by crypto_peer.py for the same keys.
constexpr std::string_view kZeroKeyCode =
    "0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0006-CT3T";
// Bytes 00 01 02 03 04 are 40 bits, or eight groups of five: 0, 0, 0, 16, 4, 0, 24, 4. Written as
// symbols they give the first two groups, 000G-40R4.
constexpr std::string_view kCountingKeyCode =
    "000G-40R4-0M30-E209-185G-R38E-1W81-24GK-2GAH-C5RR-34D1-P70X-3RFP-63ED";

// Copies the text into a string of its own within the one expression, so the result doesn't depend
// on the temporary that format_recovery_code returns.
std::string code_of(const SecretKey& key) {
  return std::string(secret_text(format_recovery_code(key)));
}

// 56 symbols of 5 bits are 280 bits, or 35 bytes: the 32-byte key and a 3-byte checksum.
TEST(SyncRecoveryCode, KnownAnswers) {
  EXPECT_EQ(code_of(SecretKey{}), kZeroKeyCode);
  EXPECT_EQ(code_of(counting_key()), kCountingKeyCode);
  std::string zero = code_of(SecretKey{});
  EXPECT_EQ(zero.size(), kRecoveryCodeLength);
  std::string symbols;
  for (char c : zero)
    if (c != '-') symbols += c;
  EXPECT_EQ(symbols.size(), 56u);
  // The 256 key bits fill 51 symbols and one bit of the next. For a zero key, symbol 51 is
  // therefore the first that can show checksum bits: "6" is one key bit 0 followed by 0110.
  EXPECT_EQ(symbols.find_first_not_of('0'), 51u);
}

// Dashes stand at 4, 9 and so on up to 64, which makes 13 between 14 groups of four.
TEST(SyncRecoveryCode, EveryFormattedCodeParsesBack) {
  for (int i = 0; i < 50; ++i) {
    SecretKey key = random_secret_key();
    std::string code = code_of(key);
    ASSERT_EQ(code.size(), kRecoveryCodeLength);
    for (std::size_t at = 4; at < code.size(); at += 5) EXPECT_EQ(code[at], '-') << code;
    EXPECT_EQ(parse_recovery_code(code), key) << code;
  }
}

TEST(SyncRecoveryCode, LenientTyping) {
  std::string code(kCountingKeyCode);
  // The replacement may be empty or longer than one character, so dashes can be dropped or
  // widened.
  auto replace_all = [](std::string text, char from, std::string_view to) {
    std::string out;
    for (char c : text) out += c == from ? std::string(to) : std::string(1, c);
    return out;
  };
  std::string lower;
  for (char c : code) lower += char(std::tolower(static_cast<unsigned char>(c)));
  const std::string typed[] = {
      lower,
      replace_all(code, '-', " "),
      replace_all(code, '-', "\n"),
      replace_all(code, '-', ""),
      replace_all(code, '-', "\t-\r\n "),
      "  " + code + "\n",
      replace_all(code, '0', "O"),
      replace_all(replace_all(code, '0', "o"), '1', "i"),
      replace_all(code, '1', "L"),
      replace_all(code, '1', "l"),
      code + "0",  // one extra symbol: its bits are ignored
  };
  for (const std::string& text : typed) EXPECT_EQ(parse_recovery_code(text), counting_key()) << text;
}

// Leniency ends at other characters, a wrong byte count or a checksum that doesn't match.
TEST(SyncRecoveryCode, RefusedCodes) {
  std::string code(kCountingKeyCode);
  std::string changed = code;
  // The first symbol goes from 0 to 1, turning the first key byte from 00 into 08 while the
  // checksum stays as it was.
  changed[0] = '1';
  std::string no_dashes;
  for (char c : code)
    if (c != '-') no_dashes += c;
  // The zero byte is added as a std::string because a "\0" literal would append nothing. It makes
  // 57 characters, a count that passes with a real symbol, so the character itself must be
  // refused.
  const std::string refused[] = {
      code.substr(0, code.size() - 1),  // 55 symbols, 34 bytes
      code + "00",                      // 58 symbols, 36 bytes
      changed,                          // checksum
      "U" + code.substr(1),             // "U" is not a symbol
      code.substr(0, 10) + "_" + code.substr(10),
      code.substr(0, 10) + "." + code.substr(10),
      code.substr(0, 10) + "\xc3\xa9" + code.substr(10),
      no_dashes + std::string(1, '\0'),
      "",
  };
  for (const std::string& text : refused) EXPECT_FALSE(parse_recovery_code(text)) << text;
}

// The last piece may be shorter, and an empty code gives no pieces rather than one empty piece.
TEST(SyncRecoveryCode, ChunksOfAnyPieceSize) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(chunk_recovery_code("ABCDEFGHIJ", 4), (Pieces{"ABCD", "EFGH", "IJ"}));
  EXPECT_EQ(chunk_recovery_code("ABCD", 4), (Pieces{"ABCD"}));
  EXPECT_EQ(chunk_recovery_code("", 4), Pieces{});
  EXPECT_EQ(chunk_recovery_code("AB", 1), (Pieces{"A", "B"}));
}

// The stored form is unpadded base64url of exactly 32 bytes; a trailing newline is tolerated,
// padding is not. A recovery code is no stored key: its 69 characters are 4 * 17 + 1, a length
// base64 can't have.
TEST(SyncRecoveryCode, StoredKeyText) {
  std::string stored = encode_base64url(counting_key().span());
  EXPECT_EQ(decode_stored_sync_key(stored), counting_key());
  EXPECT_EQ(decode_stored_sync_key(stored + "\n"), counting_key());
  EXPECT_FALSE(decode_stored_sync_key(stored + "="));
  EXPECT_FALSE(decode_stored_sync_key(encode_base64url(Bytes(31, 3))));
  EXPECT_FALSE(decode_stored_sync_key(encode_base64url(Bytes(33, 3))));
  EXPECT_FALSE(decode_stored_sync_key(std::string(kCountingKeyCode)));
}

}  // namespace
}  // namespace velmorin
