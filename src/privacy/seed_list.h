#pragma once
// The built-in block list: well-known tracking and advertising hosts that are
// blocked even before the first list download.

#include <array>
#include <string_view>

namespace velmorin {

inline constexpr std::size_t kSeedEntryCount = 79;

// In their fixed order: plain host names first, then four host-plus-path entries.
extern const std::array<std::string_view, kSeedEntryCount> kSeedBlockEntries;

}  // namespace velmorin
