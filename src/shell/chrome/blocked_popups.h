#pragma once
// Pop-ups a page tried to open without the user asking, kept per tab for the
// chrome's blocked pop-ups menu.

#include <cstdint>
#include <string>

namespace velmorin {

struct ShellState;

// Remembers the address for the tab of the current window (the newest five,
// newest last); a tab that is gone remembers nothing.
// TODO(context menus): the chrome's pop-up button follows the list.
void note_blocked_popup(ShellState& state, std::uint32_t tab_id, const std::string& url);

}  // namespace velmorin
