#pragma once
// Results of worker threads for a tab. A worker carries the tab's load serial
// from when it started; a result whose tab has gone or moved on since (another
// navigation gave it a new serial) is dropped.

#include <cstdint>

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;
struct Tab;

// The tab of the current window the result is for, or null when it is gone or
// its serial changed.
Tab* tab_for_worker_result(ShellState& state, std::uint32_t tab_id, std::uint64_t serial);

void handle_qev_fallback_url(ShellState& state, const user_event::QevFallbackUrl& event);

}  // namespace velmorin
