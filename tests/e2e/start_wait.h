#pragma once
// How long the end-to-end tests wait for the browser to start, on a machine
// that may be busy with other work.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace velmorin::e2e {

// Waits for the browser's start never grow past this many times their usual length.
inline constexpr double kSlowestStartFactor = 4;

// How long to wait for the browser's start (its first window, its first
// page, its chrome drawn) that comes within `usual` on a machine with a core
// to spare: as many times longer as the machine has runnable tasks per core
// over the last minute, at most kSlowestStartFactor times. A busy machine
// starts the browser and its page processes that much later, as the
// browser's own give-up on a load's start has learnt.
inline std::chrono::milliseconds start_wait(std::chrono::milliseconds usual) {
  double load[1] = {0};
  const double cores = std::max(1u, std::thread::hardware_concurrency());
  const double factor =
      ::getloadavg(load, 1) == 1 ? std::clamp(load[0] / cores, 1.0, kSlowestStartFactor) : 1.0;
  return std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(usual.count()) * factor));
}

}  // namespace velmorin::e2e
