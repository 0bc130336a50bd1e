#include "shell/chrome/context_menus.h"

#include <algorithm>

#include "shell/core/shell_state.h"

namespace velmorin {

namespace {

// The chrome sends the right edge of its menu button; the menu's own width
// is about 250.
constexpr double kAppMenuWidth = 250;

}  // namespace

void show_app_menu(ShellState& state, std::optional<Point> position) {
  // The command chosen from the menu belongs to the window that showed it.
  state.focused_window_id = state.window.id;
  if (position) position->x = std::max(position->x - kAppMenuWidth, 0.0);
  if (state.app_menu && state.window.native_window)
    state.app_menu->popup(*state.window.native_window, position);
}

void show_tab_menu(ShellState&, std::uint32_t, std::optional<Point>) {}

void show_popups_menu(ShellState&, std::optional<Point>) {}

}  // namespace velmorin
