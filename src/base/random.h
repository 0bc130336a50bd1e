#pragma once
// Bytes from the system's random source (getrandom). Ends the program with the
// message "system random" if the source fails: no program state can do
// without it.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmorin {

void fill_random(std::span<std::uint8_t> out);
std::vector<std::uint8_t> random_bytes(std::size_t count);

// The same from a source with getrandom's contract, which fill_random passes.
using RandomSource = ssize_t (*)(void* buffer, std::size_t length, unsigned flags);
void fill_random_from(RandomSource source, std::span<std::uint8_t> out);

}  // namespace velmorin
