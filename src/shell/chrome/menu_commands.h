#pragma once
// What a chosen menu item does: the tab context menu's "tabmenu:" ids, the
// pop-ups menu's "popupmenu:" ids, the application menu's ids and its
// "win:" window commands. The item's window is current when this runs.

#include <string_view>

namespace velmorin {

struct ShellState;

// An id no menu makes does nothing.
void handle_menu_command(ShellState& state, std::string_view id);

}  // namespace velmorin
