#include "shell/window/fullscreen.h"

#include <optional>
#include <utility>

#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/frame_state.h"
#include "shell/window/window_layout.h"

namespace velmorin {

namespace {

void focus_active_tab(ShellState& state) {
  if (Tab* tab = find_tab(state.window.tabs, state.window.active_tab); tab && tab->webview)
    tab->webview->focus();
}

}  // namespace

void set_window_fullscreen(ShellState& state, bool on) {
  BrowserWindow& window = state.window;
  if (window.fullscreen == on) return;
  close_snap_flyout(state);
  window.fullscreen = on;
  if (window.native_window) window.native_window->set_fullscreen(on);
  layout_webviews(state);
  if (!on) return;
  focus_active_tab(state);
  show_status_toast(state, "Full screen \u2014 press F11 or Esc to exit");
}

void apply_page_fullscreen(ShellState& state) {
  BrowserWindow& window = state.window;
  if (window.fullscreen_before_page) {
    // The window was fullscreen before the page: it stays so.
    if (window.native_window) window.native_window->set_fullscreen(true);
  } else if (window.fullscreen) {
    close_snap_flyout(state);
    window.fullscreen = false;
    if (window.native_window) window.native_window->set_fullscreen(false);
    layout_webviews(state);
  }
  focus_active_tab(state);
}

void exit_page_fullscreen(ShellState& state) {
  const auto holder = std::exchange(state.window.page_fullscreen_tab, std::nullopt);
  if (!holder) return;
  ask_page_to_leave_fullscreen(state, *holder);
  // The window comes back at once: a page that ignores the request to leave
  // must not keep the screen.
  apply_page_fullscreen(state);
}

void ask_page_to_leave_fullscreen(ShellState& state, std::uint32_t tab_id) {
  // A page asking again at once would take back the screen, and with it the
  // keys the user is typing elsewhere.
  if (Tab* tab = find_tab(state.window.tabs, tab_id); tab && tab->webview)
    tab->webview->refuse_fullscreen_until_clicked();
  deliver_to_tab(state.window.tabs, tab_id, ShellScriptData{kLeaveFullscreenChannel, {}});
}

void toggle_window_fullscreen(ShellState& state) {
  // The key that leaves the window's full screen leaves a page's too.
  if (state.window.page_fullscreen_tab) return exit_page_fullscreen(state);
  set_window_fullscreen(state, !state.window.fullscreen);
}

}  // namespace velmorin
