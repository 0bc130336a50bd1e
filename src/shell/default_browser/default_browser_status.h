#pragma once
// What the settings page's default-browser row says for a state, the script
// that brings a shown row up to date, and the row's HTML.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/default_browser_check.h"
#include "shell/default_browser/default_browser_query.h"

namespace velmorin {

// The row keeps checking this long after Make default.
inline constexpr std::int64_t kDefaultBrowserPollSeconds = 180;

struct DefaultBrowserStatus {
  std::string state;  // the state's code
  std::string status;
  std::string hint;
  bool button = false;  // Make default shows
  bool poll = false;    // the row keeps checking
};

// The row for a state: its status line and button, the hint given or the
// state's own (the default state always says its own); it polls while a
// press of Make default is pending, younger than the poll time (or the clock
// reads before the epoch), and the state is not default.
DefaultBrowserStatus default_browser_status_text(DefaultBrowserState state, std::optional<std::string> hint,
                                                 const DefaultBrowserCheck& check);

// The row's status for a state as the check now stands: a hand-off error
// ends the wait and says why; a pending press says what the desktop does
// until the poll time is over.
DefaultBrowserStatus default_browser_status_for(DefaultBrowserState state, const DefaultBrowserCheck& check);

// "Couldn't make Velmorin your default browser: " + reason.
std::string default_browser_failure_hint(std::string_view reason);

// The script for a shown row: window.__defaultBrowser(d) with the status as
// a compact JSON object (button, hint, poll, state, status).
std::string push_default_browser_state(const DefaultBrowserStatus& status);

// The row's HTML: its style, the row itself, and its script.
std::string render_default_browser_row_html(const DefaultBrowserStatus& status);

}  // namespace velmorin
