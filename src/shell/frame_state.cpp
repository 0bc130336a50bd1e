#include "shell/frame_state.h"

#include "shell/chrome_updates.h"
#include "shell/shell_state.h"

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

void schedule_window_sync(ShellState&) {
  // TODO(window frame): the delayed "win:sync" once its handling exists.
}

}  // namespace velmorin
