/*
 * Applies a pairing worker's report on the UI thread. apply_pairing_event updates the sync
 * controller and returns an outcome, and the code here carries that out: log lines, deletions, a
 * sync round, the notice and the page. Requests seen for the first time are then put to the person
 * one at a time, and each answer is handed on with a poster through which its result can come
 * back.
 */
#include "shell/main/pairing_results.h"

#include <fmt/format.h>

#include "profile/audit_log.h"
#include "shell/account/sign_in.h"
#include "shell/core/shell_state.h"
#include "shell/sync/pairing_events.h"
#include "shell/sync/sync_rounds.h"
#include "shell/window/chrome_updates.h"
#include "sync/add_device_offers.h"
#include "sync/apply_pairing_event.h"
#include "sync/key_requests.h"
#include "sync/snapshot.h"

namespace velmorin {
namespace {

// The approval dialog for a request seen for the first time; the person
// approves only when the new device shows the same code.
void confirm_new_request(ShellState& state, const PairRequestRow& row) {
  if (!state.account) return;
  show_status_toast(state, fmt::format("{} wants your cloud profile", row.device));
  // Without a platform there is no dialog, and the request takes the same path as a "No".
  const bool approve =
      state.platform &&
      state.platform->ask_yes_no(
          "Approve a new device?",
          fmt::format("{} wants your cloud profile.\n\nCode: {}\n\nApprove it? Say yes only if "
                      "the new device shows the same code. No declines the request.",
                      row.device, row.code),
          state.window.native_window.get());
  // The dialog holds every other event, so the account is still the one that was asked about.
  const AccountState account = *state.account;
  const PostPairingEvent post = pairing_event_poster(state.proxy);
  if (approve) {
    if (auto notice = approve_pair_request(state.sync, account, row.id, post))
      show_status_toast(state, *notice);
  } else {
    decline_pair_request(state.sync, account, row.id, post);
  }
  rerender_account_page(state);
}

}  // namespace

void handle_sync_activity(ShellState& state, user_event::SyncActivity& activity) {
  if (!activity.event) return;
  PairingEvent& event = *activity.event;
  SyncController& sync = state.sync;
  // Comes first so that the calls below that use the account see the renewed token.
  take_renewed_token(sync, state.account, event.refreshed, event.account_key);

  // The event is moved from here, so its fields must be read before this line.
  PairingOutcome outcome = apply_pairing_event(sync, std::move(event), state.account, sync_now_ms());
  for (const std::string& line : outcome.activity_lines) append_audit_entry("sync", line);
  if (state.account)
    for (std::string& id : outcome.stale_pairings) spawn_pairing_delete(sync, *state.account, std::move(id));
  // A round starts only when the outcome asks for one, the service is available for this account
  // and a snapshot could be collected.
  if (outcome.run_round && is_sync_service_available(state.account))
    if (auto snapshot = collect_sync_snapshot(state)) request_sync_round(state, std::move(*snapshot));
  if (outcome.notice) show_status_toast(state, *outcome.notice);
  if (outcome.refresh_account_page) rerender_account_page(state);
  // Each dialog waits for its answer, so the notice and the redrawn page come before it.
  for (const PairRequestRow& row : outcome.new_requests) confirm_new_request(state, row);
  ask_devices_for_key(state);
}

}  // namespace velmorin
