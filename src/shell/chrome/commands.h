#pragma once
// Named commands: what keyboard shortcuts, the chrome, the console panel and
// menu items ask for by name, run on the current window.

#include <string_view>

namespace velmorin {

struct ShellState;

// Runs the named command; a name outside the vocabulary does nothing.
void run_command(ShellState& state, std::string_view name);

// Moves the keyboard focus into the chrome's address field.
void focus_address_field(ShellState& state);

}  // namespace velmorin
