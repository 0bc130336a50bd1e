#pragma once
// The cloud profile's UI-thread side: the ticker that drives rounds, and the
// decision to start one.

#include <chrono>

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// Posts Tick every interval (30 s in the browser) until a post fails.
void run_ticker_thread(ShellProxy proxy, std::chrono::milliseconds interval = std::chrono::seconds(30));

// Starts the detached 30-second ticker thread.
void spawn_sync_ticker(ShellProxy proxy);

// TODO(sync rounds): starts a round when one is due; nothing before sign-in exists.
void sync_if_due(ShellState& state, bool on_focus);

}  // namespace velmorin
