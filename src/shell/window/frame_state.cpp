#include "shell/window/frame_state.h"

#include "base/thread.h"
#include "shell/window/chrome_updates.h"
#include "shell/core/shell_state.h"
#include "shell/main/startup.h"
#include "shell/window/windows.h"

namespace velmorin {

void push_frame_state(ShellState& state, bool force) {
  // TODO(window frame): the console edge state for every page and the snap flyout.
  BrowserWindow& window = state.window;
  const bool maximized = window.native_window && window.native_window->is_maximized();
  if (!force && window.pushed_maximized == maximized && window.pushed_fullscreen == window.fullscreen) return;
  window.pushed_maximized = maximized;
  window.pushed_fullscreen = window.fullscreen;
  eval_in_chrome(state, std::string("window.__setFrame&&__setFrame({max:") + (maximized ? "true" : "false") +
                            ",fs:" + (window.fullscreen ? "true" : "false") + "});");
}

void close_snap_flyout(ShellState& state) {
  // TODO(snap layouts): the flyout's own close handshake.
  BrowserWindow& window = state.window;
  window.snap_flyout.reset();
  window.snap_over_button = false;
  window.snap_over_flyout = false;
  window.snap_by_keyboard = false;
}

void schedule_window_sync(ShellState& state) {
  BrowserWindow& window = state.window;
  if (window.sync_pending) return;
  window.sync_pending = true;
  spawn_detached(
      [proxy = state.proxy, id = window.id] { run_delayed_message_thread(proxy, "win:sync", 180, id); });
}

void handle_window_message(ShellState& state, const std::string& message) {
  BrowserWindow& window = state.window;
  Window* native = window.native_window.get();
  if (message == "frame-hello") {
    push_frame_state(state, true);
  } else if (message == "sync") {
    window.sync_pending = false;
    push_frame_state(state, false);
  } else if (message == "drag") {
    if (native) (void)native->begin_move();
  } else if (message == "max") {
    if (native) native->set_maximized(!native->is_maximized());
  } else if (message == "min") {
    close_snap_flyout(state);
    if (native) native->minimize();
  } else if (message == "close") {
    close_snap_flyout(state);
    request_close_window(state);
  }
}

}  // namespace velmorin
