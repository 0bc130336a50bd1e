#pragma once
// The shell's side of device pairing that several rooms start: the route by
// which pairing workers report, asking the other devices for the key, and
// the tick's poll for their requests.

#include "shell/core/user_event.h"
#include "sync/pairing_workers.h"

namespace velmorin {

struct ShellState;

// Pairing workers post through this as SyncActivity events.
PostPairingEvent pairing_event_poster(const ShellProxy& proxy);

// Starts a key request when the signed-in account's profile needs the key and none is pending.
void ask_devices_for_key(ShellState& state);

// On the tick: lists the other devices' requests when a poll is due.
void poll_pair_requests_if_due(ShellState& state);

}  // namespace velmorin
