#pragma once
// The worker threads of device pairing: each makes its service calls with
// owned copies and reports once (a key request at most twice) through the
// post function, which hands a `PairingEvent` to the UI thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/account_state.h"
#include "sync/pairing_state.h"

namespace velmorin {

struct SyncController;

// Hands an event to the UI thread; false when the event loop has ended (the event is then dropped).
using PostPairingEvent = std::function<bool(std::unique_ptr<PairingEvent>)>;

// What every pairing worker starts with.
struct PairingWorkerStart {
  ServiceContext context;
  std::string account_key;
};

// None without a service for the account, without sign-in hooks or without a token.
std::optional<PairingWorkerStart> prepare_pairing_worker(const SyncController& controller,
                                                         const AccountState& account);

// The event with the token the context renewed, if any.
void post_pairing_event(const PostPairingEvent& post, const std::string& account_key,
                        PairingActivity activity, const ServiceContext& context);

// Sleeps `ms` milliseconds in steps of at most 250 ms; returns early once the flag is set.
void sleep_until_or_flag(const std::atomic<bool>& flag, std::uint64_t ms);

// Each runs on its own detached thread.
void spawn_key_request_worker(PostPairingEvent post, PairingWorkerStart start, JsonValue body,
                              std::shared_ptr<std::atomic<bool>> cancel, std::uint64_t serial);
void spawn_pair_request_poll_worker(PostPairingEvent post, PairingWorkerStart start);
void spawn_pair_approve_worker(PostPairingEvent post, PairingWorkerStart start, std::string request_id,
                               JsonValue sealed);
void spawn_pair_decline_worker(PostPairingEvent post, PairingWorkerStart start, std::string request_id);
void spawn_add_device_offer_worker(PostPairingEvent post, PairingWorkerStart start, JsonValue body,
                                   std::uint64_t serial);
void spawn_offer_fetch_worker(PostPairingEvent post, PairingWorkerStart start, std::string offer_id,
                              std::uint64_t serial);
// Reports nothing: a token it renews is not kept.
void spawn_pairing_delete_worker(ServiceContext context, std::string pairing_id);

}  // namespace velmorin
