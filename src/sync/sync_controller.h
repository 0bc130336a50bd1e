#pragma once
// The UI thread's record of cloud-profile sync: its state, the bookkeeping
// that decides when the next round runs, what the person gave between rounds
// (a recovery code, a reset, permission to merge), and the start of a round.
// Touched on the UI thread only; rounds get copies.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "account/account_state.h"
#include "profile/device_record.h"
#include "sync/pairing_state.h"
#include "sync/sync_round.h"

namespace velmorin {

namespace sync_state {
struct Off {};
struct Idle {};
struct Syncing {};
struct Synced {};
struct NeedsKey {
  bool reset_elsewhere = false;
  bool wrong_code = false;
  bool operator==(const NeedsKey&) const = default;
};
struct NeedsConsent {};
struct Failed {
  std::string text;
  bool operator==(const Failed&) const = default;
};
inline bool operator==(Off, Off) {
  return true;
}
inline bool operator==(Idle, Idle) {
  return true;
}
inline bool operator==(Syncing, Syncing) {
  return true;
}
inline bool operator==(Synced, Synced) {
  return true;
}
inline bool operator==(NeedsConsent, NeedsConsent) {
  return true;
}
}  // namespace sync_state

using SyncState = std::variant<sync_state::Off, sync_state::Idle, sync_state::Syncing, sync_state::Synced,
                               sync_state::NeedsKey, sync_state::NeedsConsent, sync_state::Failed>;

// "Off", "Idle", ... as activity lines name the state.
std::string_view sync_state_name(const SyncState& state);

// What sync needs of the sign-in, handed in by whoever owns the session. An
// empty hook means no cloud profile for now.
struct SyncSignIn {
  // The issuer's OAuth base address, which names the account's sync files.
  std::function<std::string(const AccountState&)> issuer_base_url;
  // The session's current access token (UI thread).
  std::function<std::optional<SyncToken>(const AccountState&)> current_token;
  // Makes a renewer the round thread may call once (built on the UI thread from copies).
  std::function<SyncTokenRefresher(const AccountState&)> make_refresher;
  // A token a round renewed, for the signed-in account it was renewed for (UI thread).
  std::function<void(const SyncToken&)> take_refreshed;
};

// Another device's open tabs, from the last successful round.
struct DeviceTabs {
  std::string name;
  std::vector<std::vector<std::string>> windows;
  std::uint64_t time = 0;
};

struct SyncController {
  SyncState state = sync_state::Idle{};
  bool busy = false;
  std::uint64_t last_round_start = 0;
  std::uint64_t retry_at = 0;
  std::uint64_t last_sync = 0;
  // Failed rounds in a row; each one doubles the wait before the next automatic round.
  std::uint32_t failures_in_row = 0;
  std::optional<std::string> last_fingerprint;
  std::optional<std::string> merge_approved;
  std::optional<SecretKey> entered_key;
  bool reset_requested = false;
  std::filesystem::path sync_folder;
  Device device;
  std::optional<std::string> shown_code;
  bool shown_code_is_new = false;
  std::vector<DeviceTabs> other_devices;
  SyncSignIn sign_in;

  // Device pairing: this device asking for the key, and answering others.
  std::optional<KeyRequest> key_request;
  std::vector<PairRequestRow> requests;
  std::set<std::string> announced_requests;
  std::uint64_t next_poll_at = 0;
  bool poll_busy = false;
  // Shared by key requests, offers and link fetches; each new one takes the next value.
  std::uint64_t pairing_serial = 0;

  // Add-a-device offers made here, and offers fetched through a pairing link.
  bool offer_pending = false;
  std::uint64_t offer_serial = 0;
  SecretKey offer_secret{};
  std::optional<AddDeviceOffer> offer;
  bool fetch_pending = false;
  std::uint64_t fetch_serial = 0;
  SecretKey fetch_secret{};
  std::optional<PairingLink> link;
};

// Waits of the scheduler (ms).
inline constexpr std::uint64_t kSyncEvery = 300000;
inline constexpr std::uint64_t kSyncOnFocusAfter = 60000;
inline constexpr std::uint64_t kSyncAfterFailure = 120000;
inline constexpr std::uint64_t kSyncBackoffCap = 3600000;

SyncController create_sync_controller(const std::filesystem::path& sync_folder);
SyncController open_sync_controller();

// The service address for the account's issuer; only the browser's own accounts have one.
std::optional<std::string> sync_service_url(const AccountState& account);
bool is_sync_service_available(const std::optional<AccountState>& account);
// None while the sign-in hooks are missing.
std::optional<std::string> hash_current_account(const SyncController& controller,
                                                const AccountState& account);
// Hands a token that a worker renewed for the account `account_key` to the
// sign-in, only while that account is the one signed in: another one signed
// in meanwhile keeps its own.
void take_renewed_token(SyncController& controller, const std::optional<AccountState>& account,
                        const std::optional<SyncToken>& renewed, const std::string& account_key);

bool should_push_round(const SyncController& controller, const std::optional<AccountState>& account,
                       const std::string& fingerprint, bool on_focus, std::uint64_t now);

// Moves the controller into a round and gives the round's request; none when
// no round may start (no service, already busy, another account without consent, no token).
std::optional<SyncRoundRequest> prepare_sync_round(SyncController& controller, const AccountState& account,
                                                   SyncSnapshot snapshot,
                                                   std::function<void(std::unique_ptr<SyncRoundResult>)> post,
                                                   std::uint64_t now);
// prepare_sync_round, then the round on a detached thread.
void start_sync_round(SyncController& controller, const AccountState& account, SyncSnapshot snapshot,
                      std::function<void(std::unique_ptr<SyncRoundResult>)> post);

void request_cloud_profile_reset(SyncController& controller);
bool unlock_with_recovery_code(SyncController& controller, std::string_view code);

// This device's recovery code for the account; none when it has no key for it.
std::optional<SecretBytes> load_recovery_code(const SyncController& controller, const AccountState& account);

}  // namespace velmorin
