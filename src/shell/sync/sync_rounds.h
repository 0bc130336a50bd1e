#pragma once
// What the shell needs of the cloud-profile sync, until that subsystem is
// wired into the shell.

#include <memory>
#include <optional>
#include <string>

namespace velmorin {

struct ShellState;
struct AccountState;
template <class Event>
class EventProxy;
struct UserEvent;

// The sync part of the shell state.
struct SyncController {
  std::optional<std::string> last_fingerprint;
  bool busy = false;
  std::optional<std::string> recovery_key;
};

// The outcome of one sync round; begins with the refreshed account.
// TODO(sync rounds): the rest of the round's outcome.
struct SyncRoundResult {
  std::shared_ptr<AccountState> account;
};

// A pairing outcome; begins with the refreshed account.
// TODO(device pairing): the rest of the pairing outcome.
struct PairingEvent {
  std::shared_ptr<AccountState> account;
};

// TODO(sync state): reads the device record and the sync folder.
SyncController open_sync_controller();

// Starts the detached 30-second ticker thread.
void spawn_sync_ticker(EventProxy<UserEvent> proxy);

// TODO(sync rounds): starts a round when one is due; nothing before sign-in exists.
void sync_if_due(ShellState& state, bool on_focus);

}  // namespace velmorin
