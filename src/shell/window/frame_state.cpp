/*
 * Acts on the window messages of the pages and reports the resulting frame state back to them. A
 * page that asks with edge-hello is answered alone, while push_frame_state tells the whole window
 * and keeps what it sent in the window's pushed_ fields, so an unchanged state is not sent twice.
 * Maximising does not report at once: schedule_window_sync posts a delayed message that comes back
 * through handle_window_message as "sync" and runs that comparison.
 */
#include "shell/window/frame_state.h"

#include <chrono>
#include <string_view>

#include "base/json.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/tab_operations.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/fullscreen.h"
#include "shell/window/quitting.h"
#include "shell/window/snap_layouts.h"
#include "shell/window/window_edges.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

// Long enough for a move or resize to settle.
constexpr std::chrono::milliseconds kWindowSyncDelay{180};

// The edge bridge of every page listens on this channel of the shell world,
// out of the page scripts' reach.
constexpr char kEdgeChannel[] = "edge";

// `bottom` is false for the chrome, true for the console panel, and true for a tab only while the
// console is closed.
void deliver_edge_state(WebView& view, bool on, bool bottom) {
  JsonValue edge = JsonValue::object();
  edge["on"] = on;
  edge["bottom"] = bottom;
  view.deliver_to_shell_script(kEdgeChannel, write_json_compact(edge));
}

// push_frame_state works out the same condition itself; the two must agree, or a page's first
// answer would differ from later pushes. Without a native window the window counts as not
// maximised.
bool edge_bands_on(const BrowserWindow& window) {
  const bool maximized = window.native_window && window.native_window->is_maximized();
  return !maximized && !window.fullscreen;
}

// The pointer's state where the window knows it: a resize or move that
// arrives after the button was released does nothing.
bool primary_button_released(const Window& native) {
  const auto pointer = native.pointer_state();
  // An unknown pointer state counts as not released, so the move goes ahead.
  return pointer && !pointer->primary_down;
}

// Leaves the pushed_ fields alone: answering one page must not make push_frame_state believe that
// the others were told too.
void push_edge_state_to(ShellState& state, WindowMessageSource source) {
  BrowserWindow& window = state.window;
  const bool on = edge_bands_on(window);
  switch (source.kind) {
    case WindowMessageSource::Kind::Chrome:
      if (window.chrome) deliver_edge_state(*window.chrome, on, false);
      return;
    case WindowMessageSource::Kind::ConsolePanel:
      if (window.console) deliver_edge_state(*window.console, on, true);
      return;
    case WindowMessageSource::Kind::Tab:
      if (Tab* tab = find_tab(window.tabs, source.tab); tab && tab->webview)
        deliver_edge_state(*tab->webview, on, !window.console_open);
      return;
  }
}

// Narrows the request step by step: a known edge, a window that can be resized, a source that
// holds that edge, and a pointer that is down and on it. An unknown pointer state skips the last
// two checks.
void start_window_resize(ShellState& state, std::string_view edge_name, WindowMessageSource source) {
  BrowserWindow& window = state.window;
  Window* native = window.native_window.get();
  const auto edge = parse_window_edge(edge_name);
  if (!edge || !native || window.fullscreen || native->is_maximized()) return;
  EdgeHolder holder = EdgeHolder::Chrome;
  if (source.kind == WindowMessageSource::Kind::Tab) {
    // A tab in the background holds no edge, whatever its page asks.
    if (source.tab != window.active_tab) return;
    holder = EdgeHolder::ActiveTab;
  } else if (source.kind == WindowMessageSource::Kind::ConsolePanel) {
    holder = EdgeHolder::ConsolePanel;
  }
  if (!edge_allowed_for(holder, *edge, window.console_open)) return;
  const auto pointer = native->pointer_state();
  if (pointer && !pointer->primary_down) return;
  // A page may claim an edge anywhere; the pointer must really be there.
  if (pointer) {
    // The rectangle starts at 0,0 with the physical inner size, so the pointer position has to be
    // in the same coordinates.
    const Size inner = native->inner_size_physical();
    const double scale = native->scale_factor() > 0 ? native->scale_factor() : 1.0;
    if (!cursor_on_window_edge(*edge, pointer->position.x, pointer->position.y,
                               Rect{0, 0, inner.width, inner.height}, scale))
      return;
  }
  // Reached only once every check has passed, so a refused request leaves the flyout open.
  close_snap_flyout(state);
  (void)native->begin_resize(*edge);
}

}  // namespace

void push_frame_state(ShellState& state, bool force) {
  BrowserWindow& window = state.window;
  const bool maximized = window.native_window && window.native_window->is_maximized();
  // With false pushed for maximised and true found now, this falls through and the pages get "on"
  // as false; a second call with nothing changed returns here.
  if (!force && window.pushed_maximized == maximized && window.pushed_fullscreen == window.fullscreen &&
      window.pushed_console == window.console_open)
    return;
  window.pushed_maximized = maximized;
  window.pushed_fullscreen = window.fullscreen;
  window.pushed_console = window.console_open;
  JsonValue frame = JsonValue::object();
  frame["max"] = maximized;
  frame["fs"] = window.fullscreen;
  call_chrome_hook(state, "__setFrame", JsonText{write_json_compact(frame)});

  const bool on = !maximized && !window.fullscreen;
  if (window.chrome) deliver_edge_state(*window.chrome, on, false);
  if (window.console) deliver_edge_state(*window.console, on, true);
  // A tab that is not ready is skipped; its page can still get the state by sending edge-hello.
  for (Tab& tab : window.tabs)
    if (tab.ready && tab.webview) deliver_edge_state(*tab.webview, on, !window.console_open);
}

void schedule_window_sync(ShellState& state) {
  BrowserWindow& window = state.window;
  // Later calls join the pending sync and do not restart the delay: calls at 0 and 100 ms give one
  // sync, at about 180 ms.
  if (window.sync_pending) return;
  window.sync_pending = true;
  // The callback holds the proxy and the window's id, not a reference to the state, so it does not
  // depend on the window still being there.
  state.platform->loop().post_after(kWindowSyncDelay, [proxy = state.proxy, id = window.id] {
    proxy.post(user_event::ChromeMessage{"win:sync", id});
  });
}

void start_window_drag(ShellState& state) {
  BrowserWindow& window = state.window;
  Window* native = window.native_window.get();
  if (!native || window.fullscreen || primary_button_released(*native)) return;
  close_snap_flyout(state);
  (void)native->begin_move();
}

void toggle_window_maximized(ShellState& state) {
  close_snap_flyout(state);
  BrowserWindow& window = state.window;
  if (window.fullscreen || !window.native_window) return;
  window.native_window->set_maximized(!window.native_window->is_maximized());
  // The sync reads is_maximized again after the delay, so the pages hear what the window really
  // did, not what was asked.
  schedule_window_sync(state);
}

void open_about_version_tab(ShellState& state) {
  constexpr char kAboutVersion[] = "about:version";
  for (const Tab& tab : state.window.tabs) {
    if (tab.url != kAboutVersion) continue;
    // Copied first, so the call does not rely on a reference into the tab list it may change.
    const std::uint32_t id = tab.id;
    select_tab(state, id);
    return;
  }
  create_content_webview(state, std::string(kAboutVersion), false);
}

void handle_window_message(ShellState& state, const std::string& text, WindowMessageSource source) {
  // The pieces cut from this view point into `text` and are valid only during this call.
  const std::string_view message = text;
  if (message == "edge-hello") return push_edge_state_to(state, source);
  if (message.starts_with("resize:")) return start_window_resize(state, message.substr(7), source);
  // The two requests above are open to tabs and the console panel, so they must stay ahead of this
  // check.
  if (source.kind != WindowMessageSource::Kind::Chrome) return;

  BrowserWindow& window = state.window;
  if (message == "drag") {
    start_window_drag(state);
  } else if (message == "max") {
    toggle_window_maximized(state);
  } else if (message == "min") {
    close_snap_flyout(state);
    if (window.native_window) window.native_window->minimize();
  } else if (message == "close") {
    close_snap_flyout(state);
    request_close_window(state);
  } else if (message == "about") {
    open_about_version_tab(state);
  } else if (message == "fullscreen") {
    toggle_window_fullscreen(state);
  } else if (message == "frame-hello") {
    // Forced, because a chrome page that has just started knows nothing even when the pushed_
    // fields match.
    push_frame_state(state, true);
  } else if (message == "sync") {
    // Until this is cleared, schedule_window_sync posts nothing more.
    window.sync_pending = false;
    push_frame_state(state, false);
  } else if (message.starts_with("snap-open:")) {
    open_snap_flyout(state, message.substr(10));
  } else if (message.starts_with("snap-hover:")) {
    set_snap_hover(state, message.substr(11));
  } else if (message == "snap-close") {
    close_snap_flyout(state);
  } else if (message.starts_with("snap:")) {
    // The colon keeps this prefix apart from "snap-open:" and "snap-hover:", so the order of these
    // branches does not matter.
    snap_window(state, message.substr(5));
  } else if (message.starts_with("place:")) {
    apply_snap_layout(state, message.substr(6));
  }
}

}  // namespace velmorin
