#pragma once
// The site-information panel over the active tab's page.

#include <cstdint>
#include <string>

namespace velmorin {

struct ShellState;

// Opens the panel over the active tab's page, its left edge at `left` pixels,
// or closes it when it is open. It describes the document on screen, never a
// load still under way.
void toggle_site_info_panel(ShellState& state, std::uint32_t left);

// The panel's buttons: "https" loads the https address of a plain http page,
// "web" the web site of a dotted QEV target; anything else does nothing.
void act_on_site_info(ShellState& state, std::uint32_t tab_id, const std::string& action);

}  // namespace velmorin
