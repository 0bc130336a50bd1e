#pragma once
// Key requests: a device without the sync key asks the account's other
// devices for it with a one-time public key and waits for a sealed answer;
// the devices that hold the key list the waiting requests, show their pairing
// codes, and approve (seal their recovery code to that key) or decline.
// UI thread, except the wait loop, which runs on the request's worker.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "account/account_state.h"
#include "sync/pairing_state.h"
#include "sync/pairing_workers.h"

namespace velmorin {

struct SyncController;

// Pauses of the wait for an answer (ms).
inline constexpr std::uint64_t kKeyAnswerPollPause = 3000;
inline constexpr std::uint64_t kKeyAnswerBusyPause = 15000;
// A request that vanishes with less time than this left has run out rather than been declined.
inline constexpr std::uint64_t kDeclineMargin = 15000;

// Makes a new key request (replacing and cancelling an older one) and starts its worker.
void start_key_request(SyncController& controller, const AccountState& account, PostPairingEvent post);
// Cancels and forgets this device's key request; nothing is sent.
void drop_key_request(SyncController& controller);

using KeyAnswerPoll = std::function<ProfileResult<PairingState>()>;
using KeyAnswerSleep = std::function<void(std::uint64_t ms)>;
using PairingClock = std::function<std::uint64_t()>;

// Polls until the request is answered, declined, gone, past `deadline`
// (ms since the Unix epoch) or cancelled; the sleep returns early on cancel.
KeyAnswer wait_for_key_answer(const KeyAnswerPoll& poll, std::uint64_t deadline,
                              const std::atomic<bool>& cancel, const KeyAnswerSleep& sleep,
                              const PairingClock& now);

// Whether the tick should list the other devices' requests now.
bool is_pair_request_poll_due(const SyncController& controller, const std::optional<AccountState>& account,
                              std::uint64_t now);
void start_pair_request_poll(SyncController& controller, const AccountState& account, PostPairingEvent post);

// Rows for the listed requests, skipping unusable ids and keys; `answering`
// survives for the ids in `answering_ids`.
std::vector<PairRequestRow> describe_pair_requests(const std::vector<PairRequest>& listed,
                                                   const std::set<std::string>& answering_ids);

// Seals this device's recovery code to the row's key and sends it; a text to
// show when that cannot happen.
std::optional<std::string> approve_pair_request(SyncController& controller, const AccountState& account,
                                                const std::string& request_id, PostPairingEvent post);
void decline_pair_request(SyncController& controller, const AccountState& account,
                          const std::string& request_id, PostPairingEvent post);

void remove_pair_request(std::vector<PairRequestRow>& rows, std::string_view id);
std::vector<std::string> collect_pair_request_ids(const std::vector<PairRequestRow>& rows);

}  // namespace velmorin
