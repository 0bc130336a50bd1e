/*
 * Runs sign-in and sign-up on worker threads and applies what they report to the shell on the UI
 * thread. Both starters go through run_sign_in_flow, whose OpenSignInTab event opens the
 * provider's page and whose SignInResult event closes it again and installs the account.
 * state.sign_in_tab ties the two handlers together, and state.account is what the menu, the chrome
 * and sync go by. The session restored at start-up arrives at the same result handler with
 * `interactive` false, which decides between toasts and silence.
 */
#include "shell/account/sign_in.h"

#include <fmt/format.h>

#include "account/authorization.h"
#include "account/callback.h"
#include "account/issuers.h"
#include "account/session_store.h"
#include "account/sign_in_state.h"
#include "account/sign_up.h"
#include "base/json.h"
#include "base/overloaded.h"
#include "base/thread.h"
#include "base/unicode.h"
#include "profile/audit_log.h"
#include "shell/account/account_link.h"
#include "shell/core/shell_state.h"
#include "shell/sync/pairing_events.h"
#include "shell/sync/sync_rounds.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/tab_operations.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/windows.h"
#include "sync/add_device_offers.h"
#include "sync/controller_lifecycle.h"
#include "sync/snapshot.h"

namespace velmorin {
namespace {

constexpr std::string_view kAccountPage = "about:account";

using Begin = std::function<std::expected<PendingSignIn, std::string>()>;

// The sign-in and sign-up threads: start, hand the address to the shell,
// wait for the redirect, report. A post after the loop ended is dropped.
void run_sign_in_flow(const Begin& begin, ShellProxy proxy) {
  auto pending = begin();
  // A start that fails posts its result alone, so no tab is opened for it.
  if (!pending) {
    (void)proxy.post(user_event::SignInResult{pending.error(), true});
    return;
  }
  (void)proxy.post(user_event::OpenSignInTab{pending->authorize_url});
  // The address has to be posted before this line: `pending` is moved away here, and the wait
  // needs the tab in which the user signs in.
  auto result = await_sign_in_redirect(std::move(*pending));
  user_event::SignInResult event;
  event.interactive = true;
  if (result)
    event.result = std::move(*result);
  else
    event.result = std::move(result.error());
  (void)proxy.post(std::move(event));
}

bool active_tab_shows_account_page(const ShellState& state) {
  const Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  return tab && tab->url == kAccountPage;
}

void close_sign_in_tab(ShellState& state) {
  // The field is emptied before the tab is closed, so a second call finds nothing to close.
  auto tab = std::exchange(state.sign_in_tab, std::nullopt);
  if (!tab) return;
  // Closing may make another window current on the way. The line after it goes back to the focused
  // window, also when the tab's window wasn't found and nothing was closed.
  if (make_tab_window_current(state, *tab)) close_tab(state, *tab);
  if (state.window.id != state.focused_window_id) make_window_current(state, state.focused_window_id);
}

}  // namespace

void rerender_account_page(ShellState& state) {
  if (active_tab_shows_account_page(state)) render_about_page_again(state, state.window.active_tab);
}

void show_signed_in_account(ShellState& state) {
  if (!state.account) return;
  if (state.app_menu) {
    state.app_menu->set_label("signin", fmt::format("Signed in: {}", account_button_label(*state.account)));
    state.app_menu->set_enabled("signout", true);
  }
  refresh_chrome_state(state);
}

void start_sign_in(ShellState& state, std::string_view choice) {
  auto issuer = resolve_sign_in_choice(choice);
  std::optional<std::string> hint;
  // The prefix is 9 characters long, so substr(9) is the text behind it: "velmorin: ann " gives
  // the hint "ann", while the prefix followed by nothing or by white space gives no hint.
  if (choice.size() > 8 && choice.starts_with("velmorin:")) {
    std::string_view rest = trim_unicode_whitespace(choice.substr(9));
    if (!rest.empty()) hint = std::string(rest);
  }
  rerender_account_page(state);
  // A choice that names no issuer ends here, with the page drawn again and no thread started.
  if (!issuer) return;
  // The outer lambda owns copies, since it outlives this call. The inner one may capture by
  // reference because run_sign_in_flow calls it before returning.
  start_worker([issuer = *issuer, hint, proxy = state.proxy] {
    run_sign_in_flow([&] { return begin_authorization(issuer, hint); }, proxy);
  });
}

void start_sign_up(ShellState& state, std::string_view json_text) {
  std::string email, name;
  // Text that fails to parse, is no object, or has a field of another type leaves that string
  // empty. The flow starts all the same, and sign_up_and_begin gets the empty values.
  if (auto value = parse_json_strict(json_text, JsonLimits{16, 64 * 1024}); value && value->is_object()) {
    if (auto it = value->find("email"); it != value->end() && it->is_string()) email = it->get<std::string>();
    if (auto it = value->find("name"); it != value->end() && it->is_string()) name = it->get<std::string>();
  }
  start_worker([email, name, proxy = state.proxy] {
    run_sign_in_flow([&] { return sign_up_and_begin(email, name); }, proxy);
  });
  rerender_account_page(state);
}

void sign_out(ShellState& state) {
  delete_session();
  set_account_status(std::nullopt);
  append_audit_entry("arko",
                     "Signed out \u2014 the stored token was deleted on this device (nothing was sent)");
  // The outcome of the clearing is ignored, so a failure there doesn't hold up the sign-out.
  if (state.window.active_tab != 0 && state.web_context)
    state.web_context->clear_browsing_data([](Status) {});
  // The account is taken out of the state and kept just long enough to tell sync whose pairings to
  // abandon. The redraws further down then already see a signed-out state.
  if (auto account = std::exchange(state.account, std::nullopt)) abandon_pairings(state.sync, *account);
  reset_sync_controller(state.sync);
  if (state.app_menu) {
    state.app_menu->set_label("signin", "Sign in with Arko");
    state.app_menu->set_enabled("signout", false);
  }
  refresh_chrome_state(state);
  show_status_toast(state, "Signed out");
  rerender_account_page(state);
}

void handle_open_sign_in_tab(ShellState& state, const user_event::OpenSignInTab& event) {
  rerender_account_page(state);
  const CreatedTab tab = create_content_webview(state, event.url, false);
  // When no tab was created, the id of an earlier attempt must go too, or the result handler would
  // close the wrong tab.
  if (tab.created)
    state.sign_in_tab = tab.id;
  else
    state.sign_in_tab.reset();
}

void handle_sign_in_result(ShellState& state, user_event::SignInResult& event) {
  const auto* account = std::get_if<AccountState>(&event.result);
  std::string detail;
  if (account && event.interactive)
    detail = fmt::format(
        "Signed in to Arko ({}): exchanged the sign-in code for tokens and read your account (/me)",
        issuer_host(account->issuer));
  else if (account)
    detail =
        fmt::format("Restored your Arko session ({}) at startup: refresh-token grant + account read (/me)",
                    issuer_host(account->issuer));
  else if (event.interactive)
    detail = fmt::format("Arko sign-in failed: {}", std::get<std::string>(event.result));
  else
    detail = fmt::format("Couldn't restore the Arko session: {}", std::get<std::string>(event.result));
  append_audit_entry("arko", detail);
  close_sign_in_tab(state);

  if (!account) {
    // A visible account page is drawn again instead of toasting. Elsewhere only an interactive
    // failure gets a toast, and a failed restore leaves just its audit line.
    if (active_tab_shows_account_page(state))
      rerender_account_page(state);
    else if (event.interactive)
      show_status_toast(state, fmt::format("Sign-in failed: {}", std::get<std::string>(event.result)));
    return;
  }
  // `account` points into event.result, which the next line moves from, so the label is taken
  // first and later code reads state.account.
  const std::string label = account_button_label(*account);
  state.account = std::move(std::get<AccountState>(event.result));
  // A new session brings the cloud profile in at once, before any page shows it.
  sync_now(state);
  const PairingLinkOutcome resumed =
      resume_pairing_link(state.sync, *state.account, pairing_event_poster(state.proxy), sync_now_ms());
  // Without a kept link the page isn't brought forward, so an ordinary start-up leaves the user's
  // tab alone.
  if (resumed != PairingLinkOutcome::NothingToResume) show_account_page_for_link(state, resumed);
  show_signed_in_account(state);
  if (event.interactive) {
    show_status_toast(state, fmt::format("Signed in as {}", label));
    if (state.window.active_tab != 0)
      show_about_page(state, state.window.active_tab, std::string(kAccountPage));
  } else {
    rerender_account_page(state);
  }
}

}  // namespace velmorin
