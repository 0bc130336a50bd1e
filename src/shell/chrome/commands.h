#pragma once
// Named commands: what keyboard shortcuts, the chrome, the console panel and
// the application menu ask for, run on the current window. One table holds
// every command with the name its keyboard shortcut asks for and the id of its
// application-menu item; adding a command is one row.

#include <functional>
#include <span>
#include <string_view>

namespace velmorin {

struct ShellState;

struct Command {
  std::string_view key_name;  // asked for by a shortcut or "key:<name>"; empty when no key runs it
  std::string_view menu_id;   // the application menu's item id; empty when none
  void (*run)(ShellState& state);
};

// Every command, in no particular order.
std::span<const Command> command_table();

// Runs the command with this key name, or the tab-number rule ("tab1" …
// "tab9"); any other name does nothing.
void run_command(ShellState& state, std::string_view name);

// Runs the command behind an application-menu id; false when no row has it.
bool run_app_menu_command(ShellState& state, std::string_view menu_id);

// Moves the keyboard focus into the chrome's address field.
void focus_address_field(ShellState& state);
// The same; `focused` runs once the chrome page has moved it (or failed to).
void focus_address_field(ShellState& state, std::function<void()> focused);

}  // namespace velmorin
