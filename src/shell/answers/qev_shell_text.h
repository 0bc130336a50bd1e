#pragma once
// What every answers result does on the UI thread alike: the audit line that
// never names a private or vanished tab's site, and the developer-console line.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmorin {

struct ShellState;

inline constexpr std::string_view kPrivateQevAudit =
    "A private tab contacted a QEV site (which one isn't recorded)";

// Appends the audit line for the tab: the detail, or the private-tab text when
// the tab is private or gone.
void audit_qev_contact(ShellState& state, std::uint32_t tab_id, std::string_view kind,
                       std::string_view detail);

// Adds a line to the current window's developer-console panel.
void add_qev_console_line(ShellState& state, const std::string& line);

}  // namespace velmorin
