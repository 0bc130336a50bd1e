// The window layout arithmetic: chrome 84 (+44 find bar), console up to 260.

#include <gtest/gtest.h>

#include "shell/window/window_layout.h"

namespace velmorin {
namespace {

struct LayoutCase {
  const char* name;
  // Filled by position: width, height, then the find bar, fullscreen and console flags. Flags a
  // case leaves out are off, so reordering the struct's fields would silently change the cases.
  WindowLayoutInput input;
  Rect chrome;
  Rect console;
  Rect tab;
  // False only for fullscreen without the find bar, where the chrome band has no height left.
  bool chrome_visible;
};

TEST(WindowLayout, BandsFollowTheWindowsState) {
  // Rects read x, y, width, height. The open console takes 60% of the height up to 260: 400 gives
  // 240, 434 gives 260. The tab gets the rest, 400 - 84 - 240 = 76, and never less than 0. A
  // closed console is parked one unit high just below the window, at y = 840.
  const LayoutCase cases[] = {
      {"plain", {1280, 840}, {0, 0, 1280, 84}, {0, 840, 1280, 1}, {0, 84, 1280, 756}, true},
      {"find bar", {1280, 840, true}, {0, 0, 1280, 128}, {0, 840, 1280, 1}, {0, 128, 1280, 712}, true},
      {"fullscreen", {1280, 840, false, true}, {0, 0, 1280, 0}, {0, 840, 1280, 1}, {0, 0, 1280, 840}, false},
      {"fullscreen with find bar",
       {1280, 840, true, true},
       {0, 0, 1280, 44},
       {0, 840, 1280, 1},
       {0, 44, 1280, 796},
       true},
      {"console",
       {1280, 840, false, false, true},
       {0, 0, 1280, 84},
       {0, 580, 1280, 260},
       {0, 84, 1280, 496},
       true},
      {"console in a low window",
       {800, 400, false, false, true},
       {0, 0, 800, 84},
       {0, 160, 800, 240},
       {0, 84, 800, 76},
       true},
      {"console from 434 up",
       {800, 434, false, false, true},
       {0, 0, 800, 84},
       {0, 174, 800, 260},
       {0, 84, 800, 90},
       true},
      {"too small for the tab",
       {100, 50, true, false, true},
       {0, 0, 100, 128},
       {0, 20, 100, 30},
       {0, 128, 100, 0},
       true},
      {"negative width", {-5, 300}, {0, 0, 0, 84}, {0, 300, 0, 1}, {0, 84, 0, 216}, true},
  };
  for (const LayoutCase& c : cases) {
    // Adds the case name to each failure below, since the rect comparisons alone don't tell which
    // row failed.
    SCOPED_TRACE(c.name);
    const WindowLayout layout = compute_window_layout(c.input);
    EXPECT_EQ(layout.chrome, c.chrome);
    EXPECT_EQ(layout.console, c.console);
    EXPECT_EQ(layout.tab, c.tab);
    EXPECT_EQ(layout.chrome_visible, c.chrome_visible);
  }
}

}  // namespace
}  // namespace velmorin
