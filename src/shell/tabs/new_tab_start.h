#pragma once
// A new tab shows in the tab strip before its view and page start.
//
// Showing a new view and starting its page process each hold the UI thread
// for a while (the view's first layout waits on its process, and a sandboxed
// page process is set up on the UI thread), and a tab strip change sent with
// them reached the screen only after both. So a new empty tab in a window
// whose chrome is up is held: the chrome says when it has drawn the new
// strip, the window puts that frame on the screen, and only then does the
// new tab's view take the content area and its new-tab page load. Until
// then the tab shown before stays in view. A time limit starts the tab when
// the chrome never says.

#include <cstdint>

namespace velmorin {

struct BrowserWindow;
struct ShellState;

// Whether a new empty tab of the current window would be held now.
bool should_hold_new_tab(const ShellState& state);

// The tab was just added and activated, held (BrowserWindow::held_tab) from
// before its activation: asks the chrome to say when it has drawn it.
void wait_for_chrome_to_draw(ShellState& state, std::uint32_t tab_id);

// "drawn:<tab>" from the chrome: the next frame of the window shows it.
void chrome_drew_held_tab(ShellState& state, std::uint32_t tab_id);

// "shown:<tab>": the held tab's view takes the content area and its page loads,
// unless something was loaded into it meanwhile. Nothing for a tab no longer held.
void start_held_tab(ShellState& state, std::uint32_t tab_id);

// True while a held tab of the window still exists: tab views keep their visibility.
bool tab_views_held(const BrowserWindow& window);

// Shows the active tab's view and hides the others.
void show_active_tab_view(BrowserWindow& window);

}  // namespace velmorin
