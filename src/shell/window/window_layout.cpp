/*
 * Computes where the chrome, the active tab and the console go in the window, and applies it.
 * layout_webviews takes a snapshot of the window's state, derives the rectangles from it without
 * side effects, then sets bounds, toast area, press area and chrome visibility before pushing the
 * frame state.
 */
#include "shell/window/window_layout.h"

#include <algorithm>

#include "shell/core/shell_state.h"
#include "shell/window/frame_state.h"

namespace velmorin {

WindowLayoutInput layout_input_of(const BrowserWindow& window) {
  return WindowLayoutInput{window.width, window.height, window.find_open, window.fullscreen,
                           window.console_open};
}

// In fullscreen the chrome shrinks to the find bar, or to nothing and hidden when that is closed.
// The open console takes at most 60% of the height: 300 of 500. Closed, it keeps a rectangle one
// pixel high just below the window's bottom.
WindowLayout compute_window_layout(const WindowLayoutInput& in) {
  const double top = (in.find_open ? kFindBarHeight : 0) + (in.fullscreen ? 0 : kChromeHeight);
  const double panel = in.console_open ? std::min(0.6 * in.height, kConsoleHeight) : 0;
  const double width = std::max(in.width, 0.0);
  WindowLayout layout;
  layout.chrome = Rect{0, 0, width, std::max(top, 0.0)};
  layout.console = Rect{0, in.height - panel, width, std::max(panel, 1.0)};
  layout.tab = Rect{0, top, width, std::max(in.height - top - panel, 0.0)};
  layout.chrome_visible = !in.fullscreen || in.find_open;
  return layout;
}

// The button's rectangle is relative to the chrome and is cut to it: y 30 and height 20 in a
// chrome 40 high leave a height of 10. With no overlap or a hidden chrome, none is set, which
// replaces an earlier area.
void apply_new_tab_area(BrowserWindow& window, const WindowLayout& layout) {
  if (!window.native_window) return;
  std::optional<Rect> area;
  if (window.new_tab_area && layout.chrome_visible) {
    // Inside the chrome only: a press below it is the page's.
    const Rect& chrome = layout.chrome;
    const Rect& button = *window.new_tab_area;
    const double left = std::max(chrome.x + button.x, chrome.x);
    const double top = std::max(chrome.y + button.y, chrome.y);
    const double right = std::min(chrome.x + button.x + button.width, chrome.x + chrome.width);
    const double bottom = std::min(chrome.y + button.y + button.height, chrome.y + chrome.height);
    if (right > left && bottom > top) area = Rect{left, top, right - left, bottom - top};
  }
  window.native_window->set_press_area(area);
}

void layout_webviews(ShellState& state) {
  BrowserWindow& window = state.window;
  const WindowLayout layout = compute_window_layout(layout_input_of(window));
  // The webview host converts logical bounds to the child's physical pixels.
  if (window.chrome) window.chrome->set_bounds(layout.chrome);
  if (window.console) window.console->set_bounds(layout.console);
  // Only the active tab's webview gets new bounds here.
  if (Tab* active = find_tab(window.tabs, window.active_tab); active && active->webview)
    active->webview->set_bounds(layout.tab);
  if (window.native_window) window.native_window->set_toast_area(layout.tab);
  apply_new_tab_area(window, layout);
  // Visibility is set only when it differs from the last value stored; an empty chrome_shown makes
  // the first layout set it.
  if (!window.chrome_shown || *window.chrome_shown != layout.chrome_visible) {
    window.chrome_shown = layout.chrome_visible;
    if (window.chrome) window.chrome->set_visible(layout.chrome_visible);
  }
  push_frame_state(state, false);
}

}  // namespace velmorin
