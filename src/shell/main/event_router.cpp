/*
 * Brings work from the event loop to the window it belongs to, then to the handler for its kind.
 * One window is current and lives in state.window while the others wait in state.windows, so both
 * entry points first swap the right one in and the handlers then work on state.window. Window
 * events are matched by native id; user events go by a window id, a tab id or the focused window,
 * whose id the focus event records here. Both entry points drop what arrives once state.quitting
 * is set, but handle_user_event makes no such check and picks no window, so events from the loop
 * enter through route_user_event.
 */
#include "shell/main/event_router.h"

#include <algorithm>
#include <utility>

#include "base/overloaded.h"
#include "shell/account/sign_in.h"
#include "shell/answers/qev_question.h"
#include "shell/answers/worker_results.h"
#include "shell/autofill/autofill_flow.h"
#include "shell/autofill/lockwen_pairing_flow.h"
#include "shell/chrome/address_field_keys.h"
#include "shell/chrome/chrome_messages.h"
#include "shell/chrome/commands.h"
#include "shell/chrome/menu_commands.h"
#include "shell/chrome/page_messages.h"
#include "shell/core/shell_state.h"
#include "shell/downloads/downloads.h"
#include "shell/main/instance_urls.h"
#include "shell/main/pairing_results.h"
#include "shell/main/sync_results.h"
#include "shell/sync/pairing_events.h"
#include "shell/sync/sync_rounds.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/open_window.h"
#include "shell/tabs/page_states.h"
#include "shell/tabs/page_tools.h"
#include "shell/tabs/tab_events.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/frame_state.h"
#include "shell/window/page_keyboard.h"
#include "shell/window/quitting.h"
#include "shell/window/window_key_shortcuts.h"
#include "shell/window/window_layout.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

// Swaps the window at `index` of `windows` with the current one.
void exchange_into_current(ShellState& state, std::size_t index) {
  // The whole window objects trade places, so the window that was current now sits in this slot.
  // The order of state.windows therefore changes, and a reference taken to state.window earlier
  // now names the other window.
  std::swap(state.window, state.windows[index]);
}

// Looks at the current window first, which needs no swap, then through the waiting ones. Windows
// without a native window can't match and are passed over. On false nothing was swapped and the
// current window is unchanged.
bool exchange_window_with_native_id(ShellState& state, WindowId native_id) {
  if (state.window.native_window && state.window.native_window->id() == native_id) return true;
  for (std::size_t i = 0; i < state.windows.size(); ++i) {
    if (state.windows[i].native_window && state.windows[i].native_window->id() == native_id) {
      exchange_into_current(state, i);
      return true;
    }
  }
  return false;
}

// Stores the size in logical units, the physical size divided by the scale: 1500 by 900 at a scale
// of 1.5 becomes 1000 by 600.
void update_logical_size(BrowserWindow& window, int physical_width, int physical_height, double scale) {
  // Written as a negation so that NaN is caught along with zero and negative scales; a plain
  // "scale <= 0" would let NaN through to the divisions.
  if (!(scale > 0)) scale = 1.0;
  window.width = physical_width / scale;
  window.height = physical_height / scale;
}

}  // namespace

// The target is chosen at compile time from the names of the fields an event type has, so adding a
// field called window, tab or opens_window to an event changes its routing without any other edit
// here.
EventTarget event_target(const UserEvent& event) {
  return std::visit(
      [](const auto& e) {
        // The order of the tests decides: an event with both a window and a tab goes by its
        // window, and one with opens_window goes to no existing window whatever else it carries.
        // Only the presence of opens_window counts, its value is not read.
        if constexpr (requires { e.opens_window; })
          return EventTarget{EventTarget::None, 0};
        else if constexpr (requires { e.window; })
          return EventTarget{EventTarget::Window, e.window};
        else if constexpr (requires { e.tab; })
          return EventTarget{EventTarget::Tab, e.tab};
        else
          return EventTarget{EventTarget::Focused, 0};
      },
      event.kind);
}

void handle_window_event(ShellState& state, const WindowEvent& event) {
  if (state.quitting) return;
  // An event for a window the shell no longer holds ends here, before any state is touched.
  if (!exchange_window_with_native_id(state, event.window)) return;
  // Bound only after the swap above, so it names the event's window and not the one that was
  // current before.
  BrowserWindow& window = state.window;
  std::visit(Overloaded{
                 [&](const WindowResized& resized) {
                   // The scale comes from the native window here, while a scale change brings its
                   // own with the event.
                   const double scale = window.native_window ? window.native_window->scale_factor() : 1.0;
                   update_logical_size(window, resized.physical_width, resized.physical_height, scale);
                   layout_webviews(state);
                   close_snap_flyout(state);
                   push_frame_state(state, false);
                   schedule_window_sync(state);
                 },
                 [&](const WindowMoved&) {
                   close_snap_flyout(state);
                   push_frame_state(state, false);
                   schedule_window_sync(state);
                 },
                 // Maximise and fullscreen changes reach the pages like a move.
                 [&](const WindowStateChanged&) {
                   close_snap_flyout(state);
                   push_frame_state(state, false);
                   schedule_window_sync(state);
                 },
                 [&](const WindowCloseRequested&) { request_close_window(state); },
                 // The chrome's new-tab button, answered by the window itself;
                 // a press in the chrome closes the snap layouts as it did there.
                 [&](const WindowAreaClicked&) {
                   close_snap_flyout(state);
                   run_command(state, "newtab");
                 },
                 [&](const WindowFocusChanged& focus) {
                   // Losing focus leaves focused_window_id as it was. While no window of the shell
                   // has the focus, events without a window or tab still go to the one that had it
                   // last.
                   if (!focus.focused) return opener_lost_keyboard(state, window.id);
                   state.focused_window_id = window.id;
                   sync_if_due(state, true);
                 },
                 [&](const WindowScaleChanged& changed) {
                   // Size and scale are taken from the same event, so they belong together: 3000
                   // physical pixels at the new scale of 2 give a width of 1500.
                   update_logical_size(window, changed.physical_width, changed.physical_height,
                                       changed.scale);
                   layout_webviews(state);
                 },
                 [&](const WindowKeyPressed& press) {
                   // A key press that maps to no command name is ignored.
                   if (auto name = shortcut_of_window_key(press)) run_command(state, *name);
                 },
                 [&](const WindowPointerReleased&) { render_about_pages_held_for_release(state); },
             },
             event.kind);
}

// Runs on the UI thread as the handler browser_main sets on the proxy. The window is made current
// first because the handlers take the state alone and act on whichever window is current.
void route_user_event(ShellState& state, UserEvent event) {
  // A quit is final, also while it waits for the engine to clear site data.
  if (state.quitting) return;
  // Holds its own copy of the id, so it stays valid when the event is moved into the handler at
  // the end.
  const EventTarget target = event_target(event);
  switch (target.kind) {
    case EventTarget::Window:
      // A message from a window that has closed meanwhile is dropped.
      if (!make_window_current(state, target.id)) return;
      break;
    case EventTarget::Tab:
      // When no window holds the tab the case still runs and finds no tab.
      make_tab_window_current(state, target.id);
      break;
    case EventTarget::Focused:
      // The result is not checked, unlike for a named window: if the focused window is gone, the
      // event is still handled, in whichever window is current then.
      make_window_current(state, state.focused_window_id);
      break;
    // The current window stays as it is, since these events are about a window that does not exist
    // yet.
    case EventTarget::None:
      break;
  }
  handle_user_event(state, std::move(event));
}

// Takes the event by value and passes it on by mutable reference, so a handler may move parts out
// of it, as handle_sync_activity does with its pairing event. The event ends with this call, so a
// handler must not keep a reference into it.
void handle_user_event(ShellState& state, UserEvent event) {
  namespace ue = user_event;
  // There is no catch-all case, so a new kind of event without a case here does not compile.
  std::visit(Overloaded{
                 [&](ue::ChromeMessage& e) { handle_chrome_message(state, e.body); },
                 [&](ue::PageMessage& e) { handle_page_message(state, e); },
                 [&](ue::ConsolePanelMessage& e) { handle_console_panel_message(state, e.body); },
                 [&](ue::NavigationCommitted& e) { handle_navigation_committed(state, e); },
                 [&](ue::LoadStopped& e) { handle_load_stopped(state, e); },
                 [&](ue::LoadResumed& e) { handle_load_resumed(state, e); },
                 [&](ue::PageLoad& e) { handle_page_load(state, e); },
                 [&](ue::TitleChanged& e) { handle_title_changed(state, e); },
                 [&](ue::SameDocumentNavigation& e) { handle_same_document_navigation(state, e); },
                 [&](ue::ChromeFrameEnd&) { end_chrome_frame(state); },
                 [&](ue::TabRequestEvent& e) { handle_tab_request(state, e); },
                 [&](ue::OpenWindow& e) {
                   // Holds one address or none; without an address the window is opened with an
                   // empty list.
                   std::vector<std::string> urls;
                   if (e.address) urls.push_back(*e.address);
                   open_browser_window(state, e.is_private, urls, 0, e.keys_from);
                 },
                 [&](ue::OpenWindowUrls& e) { open_browser_window(state, false, e.addresses, 0); },
                 [&](ue::Tick&) {
                   // A tick passes false where a window gaining the focus passes true.
                   sync_if_due(state, false);
                   poll_pair_requests_if_due(state);
                 },
                 [&](ue::QevPage& e) { handle_qev_page(state, e); },
                 [&](ue::QevAppUrl& e) { handle_qev_app_url(state, e); },
                 [&](ue::SyncRoundDone& e) { handle_sync_round_done(state, e); },
                 [&](ue::QevFallbackUrl& e) { handle_qev_fallback_url(state, e); },
                 [&](ue::QevLookupFailed& e) { handle_qev_lookup_failed(state, e); },
                 [&](ue::QevAudit& e) { handle_qev_audit(state, e); },
                 [&](ue::QevAnswer& e) { handle_qev_answer(state, e); },
                 [&](ue::QevAnswerProgress& e) { handle_qev_answer_progress(state, e); },
                 [&](ue::HttpsOnlyStop& e) { handle_https_only_stop(state, e); },
                 [&](ue::BlockListsUpdated& e) { handle_block_lists_updated(state, e); },
                 [&](ue::InstanceUrls& e) { open_instance_urls(state, e.addresses); },
                 [&](ue::MenuCommand& e) { handle_menu_command(state, e.id); },
                 [&](ue::ConsoleResult& e) { show_console_result(state, e.ok, e.text); },
                 [&](ue::ChromeKeyboardAnswer& e) { take_chrome_keyboard_answer(state, e); },
                 [&](ue::NewTabKeysDue& e) { new_tab_keys_due(state, e); },
                 [&](ue::DownloadStarted& e) { handle_download_started(state, e); },
                 [&](ue::DownloadFinished& e) { handle_download_finished(state, e); },
                 [&](ue::SignInResult& e) { handle_sign_in_result(state, e); },
                 [&](ue::OpenSignInTab& e) { handle_open_sign_in_tab(state, e); },
                 [&](ue::LockwenSuggestions& e) { handle_lockwen_suggestions(state, e); },
                 [&](ue::LockwenFill& e) { handle_lockwen_fill(state, e); },
                 [&](ue::LockwenPaired& e) { handle_lockwen_paired(state, e); },
                 [&](ue::SyncActivity& e) { handle_sync_activity(state, e); },
             },
             event.kind);
}

}  // namespace velmorin
