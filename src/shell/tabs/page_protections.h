#pragma once
// The protections that act inside a finished web page: the cookie-banner
// answer, the link cleaner and the ad-hiding style. They live in the tab's
// shell-world script and start on data the shell delivers, never through a
// script the shell runs in the page: that would lend the page a user action.

#include <cstdint>
#include <string>

namespace velmorin {

struct ShellState;

// The shell-world part of a tab's script that receives the data below.
std::string build_privacy_receiver_script();

// Starts, in the tab's page at `url`, each protection whose setting is on;
// the hiding style only for a page with a host that has hiding rules.
void start_privacy_scripts(ShellState& state, std::uint32_t tab_id, const std::string& url);

}  // namespace velmorin
