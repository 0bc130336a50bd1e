#pragma once
// The cloud profile's UI-thread side: the ticker that drives rounds, this
// device's snapshot, and the decision to start a round.

#include <chrono>

#include "base/result.h"
#include "shell/core/user_event.h"
#include "sync/snapshot.h"

namespace velmorin {

struct ShellState;

// Posts Tick every interval (30 s in the browser) until a post fails.
void run_ticker_thread(ShellProxy proxy, std::chrono::milliseconds interval = std::chrono::seconds(30));

// Starts the detached 30-second ticker thread.
void spawn_sync_ticker(ShellProxy proxy);

// The settings, bookmarks and the public windows' tabs (ordered by window id).
Result<SyncSnapshot> collect_sync_snapshot(const ShellState& state);

// Starts a round when one is due (on every tick, and on focus with `on_focus`).
void sync_if_due(ShellState& state, bool on_focus);

// A round for the signed-in account at once, whatever the schedule (a new session).
void sync_now(ShellState& state);

// Starts a round now for the signed-in account, unless one is running.
void request_sync_round(ShellState& state, SyncSnapshot snapshot);

}  // namespace velmorin
