#pragma once
// Add-a-device offers and pairing links: a device with the sync key seals its
// recovery code under a one-time link secret, stores the sealed record on the
// service and shows the link; a new device that opens the link fetches the
// record and opens it with the secret. Also removes this device's pairing
// records from the service when they are no longer wanted. UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_state.h"
#include "sync/pairing_workers.h"

namespace velmorin {

struct SyncController;

// A kept link is used after a sign-in within this time of being opened (ms).
inline constexpr std::uint64_t kKeptLinkLifetime = 600000;

enum class PairingLinkOutcome {
  NotALink,         // the text is not a pairing link
  Kept,             // signed out: kept until the next sign-in
  AlreadyHasKey,    // this device already opens the cloud profile
  Fetching,         // the offer is being fetched
  NothingToResume,  // no kept link (or it was too old)
};

// Makes a new offer (the older one goes) and starts its creation; a text to
// show when this device cannot make one.
std::optional<std::string> create_add_device_offer(SyncController& controller, const AccountState& account,
                                                   PostPairingEvent post);
// Forgets the current offer; the id to delete on the service while it has not expired.
std::optional<std::string> take_cancelled_offer(SyncController& controller, std::uint64_t now);
void cancel_add_device_offer(SyncController& controller, const AccountState& account);
// Cancels the offer and the key request at sign-out; the ids to delete on the
// service (an unexpired offer, a request still waiting).
std::vector<std::string> take_abandoned_pairings(SyncController& controller, std::uint64_t now);
void abandon_pairings(SyncController& controller, const AccountState& account);

PairingLinkOutcome open_pairing_link(SyncController& controller, std::string_view link,
                                     const std::optional<AccountState>& account, PostPairingEvent post,
                                     std::uint64_t now);
PairingLinkOutcome resume_pairing_link(SyncController& controller, const AccountState& account,
                                       PostPairingEvent post, std::uint64_t now);
PairingLinkOutcome fetch_pairing_offer(SyncController& controller, const AccountState& account,
                                       const std::string& offer_id, const SecretKey& secret,
                                       PostPairingEvent post);

// Deletes one pairing record on the service from a worker; reports nothing.
void spawn_pairing_delete(const SyncController& controller, const AccountState& account,
                          std::string pairing_id);

}  // namespace velmorin
