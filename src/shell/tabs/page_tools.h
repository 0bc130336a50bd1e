#pragma once
// Tools the chrome and the console panel use on the active tab's page: find,
// zoom, the site-information panel, console code and the bookmark star.

#include <cstdint>
#include <string>

namespace velmorin {

struct ShellState;

// TODO(find bar): opens the find bar and focuses its field.
void show_find_bar(ShellState& state);
// Searches the active page; a new query replaces the window's find text.
// TODO(find bar): the engine's search with its match count.
void find_in_page(ShellState& state, const std::string& query, bool forward, bool new_query);
// TODO(find bar): hides the bar and clears the page's highlights.
void close_find_bar(ShellState& state);

// Zooms the active tab one level in (+1), out (−1), or back to 100 % (0).
// TODO(zoom): the thirteen levels.
void zoom_active_tab(ShellState& state, int step);

// Runs console input in the active tab's main frame, in the page's own script
// world, as the user's own action. The engine hands the outcome back to this
// process, which posts it as a ConsoleResult for the window: no page message
// carries it, so no page can put a result into the panel.
void run_console_code_in_tab(ShellState& state, const std::string& code);
std::string console_code_script(const std::string& code);
// Shows a result in the window's console panel.
void show_console_result(ShellState& state, bool ok, const std::string& text);

// Bookmarks the active tab's address, or removes its bookmark; the star and a
// toast follow.
void toggle_bookmark(ShellState& state);

}  // namespace velmorin
