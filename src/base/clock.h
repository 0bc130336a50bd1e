#pragma once
#include <chrono>
#include <cstdint>

namespace velmorin {

// Seconds since the Unix epoch, from the system clock.
inline std::int64_t unix_now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace velmorin
