#pragma once
// Where every pairing worker's result changes the sync controller: it checks
// that the result belongs to the signed-in account and to the operation still
// current, updates the pairing state and words what happened. UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "account/account_state.h"
#include "sync/pairing_state.h"

namespace velmorin {

struct SyncController;

// What the shell does after an event: audit lines, a toast, a round, a fresh
// account page, and a question for each request seen for the first time.
struct PairingOutcome {
  std::vector<PairRequestRow> new_requests;
  std::vector<std::string> activity_lines;
  std::optional<std::string> notice;
  // Pairing records made on the service for an operation no longer current; nobody will use them.
  std::vector<std::string> stale_pairings;
  bool run_round = false;
  bool refresh_account_page = false;
};

// Without a `retry_after`, a busy service is asked for requests again after this long (ms).
inline constexpr std::uint64_t kPollAfterBusy = 120000;

PairingOutcome apply_pairing_event(SyncController& controller, PairingEvent event,
                                   const std::optional<AccountState>& account, std::uint64_t now);

}  // namespace velmorin
