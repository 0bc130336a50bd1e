#pragma once
// The settings page's default-browser row on the UI thread: its HTML for the
// settings page, and its messages "default-browser:check" and
// "default-browser:make", which answer with a script for the row.

#include <optional>
#include <string>
#include <string_view>

#include "shell/default_browser/default_browser_status.h"

namespace velmorin {

struct ShellState;

// The row as it now stands; a default state or a known hand-off error ends a
// pending wait.
DefaultBrowserStatus default_browser_state(ShellState& state);

// The row's HTML for the settings page, as the state now stands.
std::string render_default_browser_row(const ShellState& state);

// The text after "default-browser:": "check" and "make" give the script that
// brings the row up to date; anything else gives none and does nothing.
std::optional<std::string> make_default_browser(ShellState& state, std::string_view argument);

// Starts asking the desktop (see default_browser_handoff_command); gives the
// reason when it cannot be asked at all. The ask's own failure arrives later
// and shows at the row's next check.
std::optional<std::string> open_default_apps_settings(ShellState& state);

}  // namespace velmorin
