#pragma once
// Tools the chrome and the console panel use on the active tab's page: find,
// zoom, the site-information panel, console code and the bookmark star.

#include <cstdint>
#include <string>

namespace velmorin {

struct ShellState;

// Opens the find bar and moves the keys into its field.
void show_find_bar(ShellState& state);
// Searches the active page; a new query replaces the window's find text and
// its match count comes back later (show_find_count), other searches step
// from the current match.
void find_in_page(ShellState& state, const std::string& query, bool backwards, bool new_query);
// The match count of a tab's page, shown in the find bar while the tab is active.
void show_find_count(ShellState& state, std::uint32_t tab_id, std::uint32_t matches);
// Hides the bar, takes the highlights off the page and gives it the keys back.
void close_find_bar(ShellState& state);

// Zooms the active tab one level in (+1), out (−1), or back to 100 % (0).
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
