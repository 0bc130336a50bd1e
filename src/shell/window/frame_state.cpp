#include "shell/window/frame_state.h"

#include <chrono>

#include "base/json.h"
#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

// Long enough for a move or resize to settle.
constexpr std::chrono::milliseconds kWindowSyncDelay{180};

}  // namespace

void push_frame_state(ShellState& state, bool force) {
  // TODO(window frame): the console edge state for every page and the snap flyout.
  BrowserWindow& window = state.window;
  const bool maximized = window.native_window && window.native_window->is_maximized();
  if (!force && window.pushed_maximized == maximized && window.pushed_fullscreen == window.fullscreen) return;
  window.pushed_maximized = maximized;
  window.pushed_fullscreen = window.fullscreen;
  JsonValue frame = JsonValue::object();
  frame["max"] = maximized;
  frame["fs"] = window.fullscreen;
  call_chrome_hook(state, "__setFrame", JsonText{write_json_compact(frame)});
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
  state.platform->loop().post_after(kWindowSyncDelay, [proxy = state.proxy, id = window.id] {
    proxy.post(user_event::ChromeMessage{"win:sync", id});
  });
}

void handle_window_message(ShellState& state, const std::string& message, WindowMessageSource) {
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
