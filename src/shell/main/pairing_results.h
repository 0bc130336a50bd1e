#pragma once
// What the UI thread does with a pairing worker's report.

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// Takes a renewed token for the same account, applies the event, writes
// activity lines, starts a round, shows the notice, renders the account page
// again, asks about each newly seen request and asks for the key when needed.
void handle_sync_activity(ShellState& state, user_event::SyncActivity& activity);

}  // namespace velmorin
