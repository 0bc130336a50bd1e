/*
 * Brings a finished sync round back into the shell: the renewed token first, then the round's data
 * and settings, then a new snapshot that becomes the baseline for spotting later changes.
 */
#include "shell/main/sync_results.h"

#include "profile/audit_log.h"
#include "shell/account/sign_in.h"
#include "shell/chrome/pref_changes.h"
#include "shell/core/shell_state.h"
#include "shell/sync/pairing_events.h"
#include "shell/sync/sync_rounds.h"
#include "shell/window/chrome_updates.h"
#include "sync/apply_round.h"

namespace velmorin {

void handle_sync_round_done(ShellState& state, user_event::SyncRoundDone& done) {
  // A round without a result leaves everything as it was, the last fingerprint included.
  if (!done.result) return;
  SyncRoundResult& result = *done.result;
  SyncController& sync = state.sync;
  take_renewed_token(sync, state.account, result.refreshed_token, result.account_key);

  AppliedRound applied = apply_sync_round_result(sync, result, state.account, state.prefs, state.storage);
  for (const auto& [name, value] : applied.settings) apply_pref_change(state, name, value);
  if (applied.bookmarks_changed) refresh_chrome_state(state);
  for (const std::string& line : applied.lines) append_audit_entry("sync", line);

  // The data as it stands after the write-back, so that only later changes start a round.
  auto snapshot = collect_sync_snapshot(state);
  if (snapshot) sync.last_fingerprint = sync_fingerprint(*snapshot);
  // The snapshot is moved into the request here, so its fingerprint has to be taken before this
  // point.
  if (snapshot && sync.entered_key && !sync.busy && is_sync_service_available(state.account))
    request_sync_round(state, std::move(*snapshot));

  ask_devices_for_key(state);
  rerender_account_page(state);
}

}  // namespace velmorin
