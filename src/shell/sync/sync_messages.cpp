/*
 * Sorts the account page's messages by what they need: a pairing link is handled first and
 * returns, a few messages work without a signed-in account, and the rest go to
 * handle_account_message. Handlers change the sync controller and may start a round, and the page
 * is rendered last so that it shows the outcome.
 */
#include "shell/sync/sync_messages.h"

#include <string>

#include "shell/account/account_link.h"
#include "shell/account/sign_in.h"
#include "shell/core/shell_state.h"
#include "shell/sync/pairing_events.h"
#include "shell/sync/sync_rounds.h"
#include "shell/window/chrome_updates.h"
#include "sync/add_device_offers.h"
#include "sync/key_requests.h"
#include "sync/sync_section.h"

namespace velmorin {
namespace {

// When the snapshot cannot be collected, no round starts and the controller's state stays as it
// was, unlike sync_now, which sets it to Failed.
void round_now(ShellState& state) {
  if (!is_sync_service_available(state.account)) return;
  if (auto snapshot = collect_sync_snapshot(state)) request_sync_round(state, std::move(*snapshot));
}

// A bare prefix still matches: "sync-code:" gives an empty argument, not none. The result is a
// view into `text`.
std::optional<std::string_view> argument_after(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

// The messages that act for the signed-in account only.
void handle_account_message(ShellState& state, std::string_view text) {
  if (!state.account) return;
  SyncController& sync = state.sync;
  const AccountState account = *state.account;
  const PostPairingEvent post = pairing_event_poster(state.proxy);
  if (text == "sync-merge") {
    // The approval and the Idle state are set before round_now, so the round starts with both in
    // place.
    sync.merge_approved = hash_current_account(sync, account);
    sync.state = sync_state::Idle{};
    round_now(state);
  } else if (text == "sync-pair-offer") {
    if (auto notice = create_add_device_offer(sync, account, post)) show_status_toast(state, *notice);
  } else if (text == "sync-pair-again") {
    // The old request must go first, because ask_devices_for_key does nothing while one is
    // pending.
    drop_key_request(sync);
    ask_devices_for_key(state);
  } else if (text == "sync-pair-cancel") {
    cancel_add_device_offer(sync, account);
  } else if (auto id = argument_after(text, "sync-pair-approve:")) {
    if (auto notice = approve_pair_request(sync, account, std::string(*id), post))
      show_status_toast(state, *notice);
  } else if (auto id = argument_after(text, "sync-pair-decline:")) {
    decline_pair_request(sync, account, std::string(*id), post);
  }
}

}  // namespace

void handle_sync_message(ShellState& state, std::string_view text) {
  if (auto link = argument_after(text, "sync-pair-link:")) {
    open_account_page_with_link(state, std::string(*link));
    return;
  }
  if (text == "sync-now") {
    round_now(state);
  } else if (auto code = argument_after(text, "sync-code:")) {
    if (unlock_with_recovery_code(state.sync, *code)) round_now(state);
  } else if (text == "sync-reset") {
    request_cloud_profile_reset(state.sync);
    round_now(state);
  } else if (text == "sync-show-code") {
    reveal_recovery_code(state.sync, state.account ? &*state.account : nullptr);
  } else {
    handle_account_message(state, text);
  }
  // Reached for unknown messages too, and when signed out.
  rerender_account_page(state);
}

}  // namespace velmorin
