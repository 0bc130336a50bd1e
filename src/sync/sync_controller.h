#pragma once
// The cloud-profile sync state the browser keeps, and what sync rounds and
// pairing report back to it.

#include <memory>
#include <optional>
#include <string>

namespace velmorin {

struct AccountState;

struct SyncController {
  std::optional<std::string> last_fingerprint;
  bool busy = false;
  std::optional<std::string> recovery_key;
};

// TODO(sync state): reads the device record and the sync folder.
SyncController open_sync_controller();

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

}  // namespace velmorin
