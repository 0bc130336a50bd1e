#pragma once
// The chrome page's and the console panel's messages, acted on for the
// current window.

#include <string>

namespace velmorin {

struct ShellState;

void handle_chrome_message(ShellState& state, const std::string& body);
void handle_console_panel_message(ShellState& state, const std::string& body);

// Applies the theme setting to the current window, its chrome and its tabs.
void apply_theme(ShellState& state);

}  // namespace velmorin
