#include "base/random.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace velmorin {
namespace {

int calls = 0;

// Hands out at most three bytes a call, and is interrupted once.
ssize_t trickling_source(void* buffer, std::size_t length, unsigned) {
  if (++calls == 2) {
    errno = EINTR;
    return -1;
  }
  const std::size_t n = length < 3 ? length : 3;
  std::memset(buffer, 0xab, n);
  return static_cast<ssize_t>(n);
}

ssize_t broken_source(void*, std::size_t, unsigned) {
  errno = EIO;
  return -1;
}

TEST(RandomBytes, ShortReadsAndInterruptionsStillFillEverything) {
  std::vector<std::uint8_t> out(10, 0);
  calls = 0;
  fill_random_from(trickling_source, out);
  EXPECT_EQ(out, std::vector<std::uint8_t>(10, 0xab));
  EXPECT_EQ(random_bytes(32).size(), 32u);
}

TEST(RandomBytesDeathTest, AFailingSourceEndsTheProgramSayingSo) {
  std::vector<std::uint8_t> out(8);
  EXPECT_DEATH(fill_random_from(broken_source, out), "system random");
}

}  // namespace
}  // namespace velmorin
