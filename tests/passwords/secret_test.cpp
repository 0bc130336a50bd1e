// Secret texts and bytes.
#include "passwords/secret.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(SecretStringTest, ClearWipesTheWholeBuffer) {
  for (std::size_t length : {5u, 15u, 100u}) {
    SecretString text(std::string(length, 'p'));
    // Reserving comes before the pointer is taken, because growing may move the text. The 200-byte
    // view then reaches past the text into the spare room.
    text.reserve(200);
    const char* buffer = text.data();
    std::string_view whole(buffer, 200);
    // Proves the view really sees the text, or the check for zeroes could pass without any wiping.
    ASSERT_NE(whole.find('p'), std::string_view::npos);
    text.clear();
    // The buffer is still ours (clear keeps the capacity): every byte is zero.
    EXPECT_EQ(whole.find_first_not_of('\0'), std::string_view::npos) << length;
    EXPECT_TRUE(text.empty());
  }
}

TEST(SecretStringTest, MovingLeavesTheSourceEmpty) {
  // Common std::string implementations keep 3 characters inside the object and 40 on the heap.
  // Moving the short kind copies characters, so the source does not become empty by itself.
  for (std::size_t length : {3u, 40u}) {
    SecretString from(std::string(length, 's'));
    SecretString to(std::move(from));
    EXPECT_EQ(to.view(), std::string(length, 's'));
    EXPECT_TRUE(from.empty());  // NOLINT: the moved-from state is part of the contract
    SecretString assigned("old");
    assigned = std::move(to);
    EXPECT_EQ(assigned.size(), length);
    EXPECT_TRUE(to.empty());  // NOLINT
  }
}

TEST(WipeString, ZeroesTheWholeBufferOfAPlainString) {
  std::string script(300, 'k');
  // Shrinking keeps the buffer, so old 'k' bytes remain beyond the new end, where a wipe of just
  // size() bytes would miss them.
  script.resize(10);
  const char* buffer = script.data();
  std::size_t capacity = script.capacity();
  wipe_string(script);
  EXPECT_TRUE(script.empty());
  EXPECT_EQ(std::string_view(buffer, capacity).find_first_not_of('\0'), std::string_view::npos);
}

TEST(SecretHex, EncodesLowerAndDecodesEitherCase) {
  const std::uint8_t bytes[] = {0x00, 0x9f, 0xA0, 0xff};
  EXPECT_EQ(secret_hex_lower(bytes), "009fa0ff");
  SecretBytes out;
  ASSERT_TRUE(decode_secret_hex("009FA0ff", out));
  EXPECT_EQ(out, SecretBytes(std::begin(bytes), std::end(bytes)));
  // The refusals are an odd length, a bad first digit and a bad second digit. The bytes decoded
  // above must not survive them in `out`.
  EXPECT_FALSE(decode_secret_hex("abc", out));
  EXPECT_FALSE(decode_secret_hex("zz", out));
  EXPECT_FALSE(decode_secret_hex("0g", out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(decode_secret_hex("", out));
}

}  // namespace
}  // namespace velmorin
