/*
 * Runs a pairing from the drawn code to its result and keeps the settings page in step. A stored
 * pairing code marks a pairing as under way: start_lockwen_pairing sets it on the UI thread, a
 * worker does the waiting, and handle_lockwen_paired clears it on success and failure alike.
 */
#include "shell/autofill/lockwen_pairing_flow.h"

#include <utility>

#include "base/thread.h"
#include "passwords/lockwen_pairing.h"
#include "passwords/passwords_settings.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/tab_operations.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

void run_lockwen_pairing_thread(ShellProxy proxy, std::shared_ptr<LockwenBridge> bridge, std::string code) {
  user_event::LockwenPaired done;
  done.result.result = lockwen_pair(*bridge, code);
  (void)proxy.post(std::move(done));
}

// The tab whose page asked for the pairing comes to the front with a word on what to do next.
void return_to_asking_tab(ShellState& state, std::uint32_t tab_id) {
  // The window must become current first, since the calls below act on the current one; a tab that
  // is gone ends it here.
  if (!make_tab_window_current(state, tab_id)) return;
  select_tab(state, tab_id);
  if (state.window.native_window) state.window.native_window->focus();
  show_status_toast(state, "Lockwen is connected. Click the sign-in field to fill it.");
}

}  // namespace

void start_lockwen_pairing(ShellState& state, bool from_page, std::uint32_t tab_id) {
  // While a code is held, a second request changes nothing: if tab 3 asked first and tab 5 asks
  // now, success still returns to tab 3.
  if (!state.autofill.pairing_code && state.lockwen) {
    state.autofill.pairing_code = draw_pairing_code();
    state.autofill.pairing_from_page = from_page;
    state.autofill.pairing_webview = tab_id;
    state.autofill.lockwen_status = lockwen_status::Idle{};
    start_worker([proxy = state.proxy, bridge = state.lockwen, code = *state.autofill.pairing_code] {
      run_lockwen_pairing_thread(proxy, bridge, code);
    });
  }
  if (from_page)
    open_url_in_fresh_tab(state, "about:settings", false);
  else
    refresh_settings_pages(state);
}

void handle_lockwen_paired(ShellState& state, user_event::LockwenPaired& event) {
  AutofillState& autofill = state.autofill;
  // Read before the reset, because pairing_from_page keeps its old value and alone couldn't tell
  // whether a pairing was under way.
  const bool had_code = autofill.pairing_code.has_value();
  autofill.pairing_code.reset();
  const auto& result = event.result.result;
  if (result) {
    autofill.connect_declined = false;
    autofill.lockwen_status = lockwen_status::Note{lockwen_paired_note(*result)};
  } else {
    autofill.lockwen_status = lockwen_status::Failed{describe_lockwen_error(result.error())};
  }
  refresh_settings_pages(state);
  if (result && had_code && autofill.pairing_from_page) return_to_asking_tab(state, autofill.pairing_webview);
}

void disconnect_lockwen(ShellState& state) {
  if (state.lockwen) forget_lockwen_pairing(*state.lockwen);
  state.autofill.lockwen_status = lockwen_status::Idle{};
  refresh_settings_pages(state);
}

std::string render_shell_passwords_settings(const ShellState& state) {
  // Asked of the bridge at each drawing rather than cached, so it follows a pairing or a
  // disconnect.
  const auto prefix = state.lockwen ? lockwen_paired_key_prefix(*state.lockwen) : std::nullopt;
  return render_passwords_settings(state.autofill, prefix);
}

}  // namespace velmorin
