#pragma once
// The menus the chrome opens: the application menu, a tab's context menu and
// the blocked pop-ups menu, and the pop-up list they read. A position is in
// the window's logical pixels; none opens the menu at the pointer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/menu.h"

namespace velmorin {

struct ShellState;
struct Tab;

// The application menu's entries, top to bottom.
std::vector<MenuEntry> app_menu_entries();

// The application menu of the current window, whose commands then go to it.
void show_app_menu(ShellState& state, std::optional<Point> position);

// The entries of a tab's context menu: `index` is its place among `tab_count`
// tabs; `others_closable` whether another tab of its window is unpinned.
std::vector<MenuEntry> tab_menu_entries(const Tab& tab, std::size_t index, std::size_t tab_count,
                                        bool others_closable, bool can_reopen);
// The context menu of a tab of the current window; nothing for another tab.
void show_tab_menu(ShellState& state, std::uint32_t tab_id, std::optional<Point> position);

// The blocked pop-ups menu of a list (oldest first): the newest is listed first.
std::vector<MenuEntry> popups_menu_entries(std::uint32_t tab_id, const std::vector<std::string>& popups);
// The blocked pop-ups of the active tab, to open one or dismiss them all.
void show_popups_menu(ShellState& state, std::optional<Point> position);

// The pop-ups menu's choices for a tab of the current window. The index is an
// entry of the list the shown menu was built from (the tab's live list when
// no menu of that tab was shown); an index past it opens nothing. Either way
// the chrome's pop-up count follows.
void open_blocked_popup(ShellState& state, std::uint32_t tab_id, std::optional<std::size_t> index);
void dismiss_blocked_popups(ShellState& state, std::uint32_t tab_id);

}  // namespace velmorin
