#pragma once
// Bytes from the system's random source (getrandom). Aborts if the source fails:
// no program state can do without it.

#include <cstdint>
#include <span>
#include <vector>

namespace velmorin {

void fill_random(std::span<std::uint8_t> out);
std::vector<std::uint8_t> random_bytes(std::size_t count);

}  // namespace velmorin
