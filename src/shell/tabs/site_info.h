#pragma once
// The site-information panel over the active tab's page.

#include <string>

namespace velmorin {

struct ShellState;

// Opens the panel over the active tab's page, or closes it when it is open.
// `position` is the text after "site-info:": the panel's left edge in pixels.
void toggle_site_info_panel(ShellState& state, const std::string& position);

// The panel's buttons: "https" loads the https address of a plain http page,
// "web" the web site of a dotted QEV target; anything else does nothing.
void act_on_site_info(ShellState& state, std::uint32_t tab_id, const std::string& action);

}  // namespace velmorin
