/*
 * Connects two outside triggers to the account UI: the stored session at start-up, and a pairing
 * link given to cloud-profile sync. The link's path is a chain: open_pairing_link yields an
 * outcome, the account page is focused or opened, and the outcome picks the toast's text.
 * restore_session_thread touches no shell state, since its result travels through the proxy alone.
 */
#include "shell/account/account_link.h"

#include "account/tokens.h"
#include "base/overloaded.h"
#include "shell/core/shell_state.h"
#include "shell/sync/pairing_events.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/tab_operations.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "sync/snapshot.h"

namespace velmorin {
namespace {

constexpr std::string_view kAccountPage = "about:account";

std::string_view link_outcome_text(PairingLinkOutcome outcome) {
  switch (outcome) {
    case PairingLinkOutcome::NotALink:
      return "That isn't a Velmorin code for adding a device";
    case PairingLinkOutcome::Kept:
      return "The code is used as soon as you're signed in to your Velmorin account. It's kept for 10 "
             "minutes.";
    case PairingLinkOutcome::AlreadyHasKey:
      return "This device already has your cloud profile";
    case PairingLinkOutcome::Fetching:
    case PairingLinkOutcome::NothingToResume:
      break;
  }
  return "Opening the code from your other device\u2026";
}

}  // namespace

void restore_session_thread(ShellProxy proxy) {
  RefreshOutcome outcome = refresh_access_token();
  // The false marks the result as not interactive, so handle_sign_in_result writes a failure to
  // the audit log but shows no toast for it.
  std::visit(Overloaded{
                 [](std::monostate) {},
                 [&](AccountState& account) {
                   (void)proxy.post(user_event::SignInResult{std::move(account), false});
                 },
                 [&](std::string& error) {
                   (void)proxy.post(user_event::SignInResult{std::move(error), false});
                 },
             },
             outcome);
}

void show_account_page_for_link(ShellState& state, PairingLinkOutcome outcome) {
  const Tab* existing = nullptr;
  for (const Tab& tab : state.window.tabs)
    if (tab.url == kAccountPage && !tab.is_private) {
      existing = &tab;
      break;
    }
  if (existing) {
    // The id is copied because `existing` points into the tab list, and select_tab is handed the
    // whole mutable state.
    const std::uint32_t id = existing->id;
    select_tab(state, id);
    show_about_page(state, id, std::string(kAccountPage));
  } else {
    create_content_webview(state, std::string(kAccountPage), false);
  }
  show_status_toast(state, std::string(link_outcome_text(outcome)));
}

void open_account_page_with_link(ShellState& state, const std::string& link) {
  const PairingLinkOutcome outcome =
      open_pairing_link(state.sync, link, state.account, pairing_event_poster(state.proxy), sync_now_ms());
  show_account_page_for_link(state, outcome);
}

}  // namespace velmorin
