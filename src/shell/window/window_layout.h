#pragma once
// Where the chrome, the active tab and the console panel sit inside a window,
// in logical pixels: the chrome is 84 high (plus the 44-high find bar when
// open, nothing in fullscreen but the find bar), the console panel takes up to
// 260 at the bottom, and the tab fills what is between.

#include "platform/geometry.h"

namespace velmorin {

struct BrowserWindow;
struct ShellState;

inline constexpr double kChromeHeight = 84;
inline constexpr double kFindBarHeight = 44;
inline constexpr double kConsoleHeight = 260;

struct WindowLayoutInput {
  double width = 0;
  double height = 0;
  bool find_open = false;
  bool fullscreen = false;
  bool console_open = false;
};

struct WindowLayout {
  Rect chrome;
  Rect console;  // a closed panel sits just below the bottom edge, 1 high
  Rect tab;
  bool chrome_visible = true;
};

WindowLayoutInput layout_input_of(const BrowserWindow& window);
WindowLayout compute_window_layout(const WindowLayoutInput& input);

// Tells the window where the chrome's new-tab button is now (none while the
// chrome is hidden), so that clicks there open a tab without the chrome page.
void apply_new_tab_area(BrowserWindow& window, const WindowLayout& layout);

// Places the current window's chrome, active tab and console panel, shows or
// hides the chrome, and pushes the frame state.
void layout_webviews(ShellState& state);

}  // namespace velmorin
