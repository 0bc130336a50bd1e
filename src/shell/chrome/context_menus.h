#pragma once
// The menus the chrome opens: the application menu, a tab's context menu and
// the blocked pop-ups menu. A position is in the window's logical pixels;
// none opens the menu at the pointer.

#include <cstdint>
#include <optional>

#include "platform/geometry.h"

namespace velmorin {

struct ShellState;

// The application menu of the current window, whose commands then go to it.
void show_app_menu(ShellState& state, std::optional<Point> position);

// TODO(context menus): the tab menu (reload, duplicate, pin, mute, close…).
void show_tab_menu(ShellState& state, std::uint32_t tab_id, std::optional<Point> position);

// TODO(context menus): the blocked pop-ups of the active tab, to open or dismiss.
void show_popups_menu(ShellState& state, std::optional<Point> position);

}  // namespace velmorin
