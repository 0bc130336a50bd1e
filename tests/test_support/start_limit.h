#pragma once
// How long a test waits for a helper process it starts (a display server, a
// test peer) to be ready. A start that takes a second on an idle machine can
// take far longer while builds and other tests share it, so the limit is
// generous and grows with the machine's load. A test that gives up says what
// it waited for and how long.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace velmorin {

inline std::chrono::seconds process_start_limit() {
  constexpr double kIdleSeconds = 60;
  double load = 0;
  const double cores = std::max(1u, std::thread::hardware_concurrency());
  const double busy = ::getloadavg(&load, 1) == 1 ? load / cores : 0;
  return std::chrono::seconds(static_cast<long>(kIdleSeconds * std::clamp(busy, 1.0, 3.0)));
}

}  // namespace velmorin
