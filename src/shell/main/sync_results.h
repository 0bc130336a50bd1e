#pragma once
// What the UI thread does with a finished cloud-profile round.

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// Takes a renewed token for the same account, applies the round, changes
// the settings it brought through the settings path, writes activity lines,
// and starts the next round at once when a recovery code was entered meanwhile.
void handle_sync_round_done(ShellState& state, user_event::SyncRoundDone& done);

}  // namespace velmorin
