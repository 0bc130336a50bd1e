#pragma once
// One sync round: make sure this device holds the cloud profile's key (proved
// by the sealed "key-check" item), then for "settings", "bookmarks" and "tabs"
// in turn fetch the stored collection, merge it three ways with the local
// data against the last round's entries, and write it back when it changed.
// Runs on a worker thread of its own; reports through the request's `post`.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "account/account_state.h"
#include "sync/entry_json.h"
#include "sync/envelope.h"
#include "sync/profile_client.h"
#include "sync/secret.h"
#include "sync/snapshot.h"

namespace velmorin {

// The access token a round uses; `expires_at` in seconds since 1970, 0 when
// the sign-in gave no lifetime (then only a 401 asks for a new one).
struct SyncToken {
  std::string access_token;
  std::uint64_t expires_at = 0;
  // The whole account record a renewal read afresh (name, permissions, tokens).
  std::optional<AccountState> renewed_account{};
};

// Renews the access token; runs on the round's thread with its own copies.
// None when the sign-in cannot be renewed.
using SyncTokenRefresher = std::function<std::optional<SyncToken>()>;

namespace sync_error {
struct NeedsKey {
  bool reset_elsewhere = false;
};
struct Remote {
  ProfileError error;
};
struct Data {
  CloudDataError error;
};
struct Conflict {};
struct KeyStore {};
}  // namespace sync_error

using SyncError = std::variant<sync_error::NeedsKey, sync_error::Remote, sync_error::Data,
                               sync_error::Conflict, sync_error::KeyStore>;

std::string fmt_sync_error(const SyncError& error);

using SyncBases = std::map<std::string, EntryMap, std::less<>>;

struct RoundOutcome {
  SyncBases bases;  // "settings", "bookmarks", "tabs" as they now stand in the cloud profile
  std::uint64_t pushed = 0;
  std::optional<SecretKey> new_key;  // made by this round for an empty cloud profile
};

struct SyncRoundResult;

struct SyncRoundRequest {
  std::function<void(std::unique_ptr<SyncRoundResult>)> post;
  std::filesystem::path sync_folder;
  std::string account_key;
  std::string service_url;
  std::string device_id;
  SyncToken token;
  SyncTokenRefresher refresh;
  SyncSnapshot snapshot;
  std::optional<SecretKey> entered_key;
  bool reset = false;
  bool key_entered = false;
};

struct SyncRoundResult {
  std::optional<SyncToken> refreshed_token;  // present when the round renewed the token
  std::string account_key;
  std::expected<RoundOutcome, SyncError> outcome;
  SyncSnapshot snapshot;
  std::uint64_t started_at = 0;
  bool key_entered = false;
};

// Called with a key this round made; true once it is stored on the device.
using SaveSyncKey = std::function<bool(const SecretKey&)>;

std::expected<RoundOutcome, SyncError> run_sync_round(const CollectionStore& store,
                                                      std::optional<SecretKey> key,
                                                      const SaveSyncKey& save_key,
                                                      const std::optional<State>& state,
                                                      const SyncSnapshot& snapshot,
                                                      std::string_view device_id, std::uint64_t now);

// The whole round of the worker thread: key and state from the sync folder,
// the service calls with one token renewal, the entered key kept on success,
// and the result posted.
void run_sync_round_thread(SyncRoundRequest request);

}  // namespace velmorin
