/*
 * Fills a buffer from a random source, asking again for the rest whenever fewer bytes arrive than
 * were requested.
 */
#include "base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velmorin {

void fill_random_from(RandomSource source, std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t n = source(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      // A signal interrupted the call before it delivered a byte, so filled still holds and the
      // same request is repeated.
      if (errno == EINTR) continue;
      std::fputs("system random\n", stderr);
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
}

void fill_random(std::span<std::uint8_t> out) {
  fill_random_from(::getrandom, out);
}

std::vector<std::uint8_t> random_bytes(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  fill_random(out);
  return out;
}

}  // namespace velmorin
