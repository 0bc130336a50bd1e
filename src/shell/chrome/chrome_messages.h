#pragma once
// The chrome page's and the console panel's messages, acted on for the
// current window.

#include <string>

#include "shell/chrome/chrome_message.h"

namespace velmorin {

struct ShellState;

// Parses the text, then acts on what it names; text that does not parse does nothing.
void handle_chrome_message(ShellState& state, const std::string& body);
void act_on_chrome_message(ShellState& state, ChromeMessage message);
void handle_console_panel_message(ShellState& state, const std::string& body);

// Applies the theme setting to the current window, its chrome and its tabs.
void apply_theme(ShellState& state);

}  // namespace velmorin
