#pragma once
// HTTPS-only mode's UI-thread side: the page processes stop the main frame's
// plain-http loads that pages start, so they hold the mode as the shell does.

#include <string_view>

namespace velmorin {

struct ShellState;

// Hands the mode (on or off, and the hosts allowed until quit) to every page
// process; call after every change, and once before the first page loads.
void share_https_only_with_pages(const ShellState& state);

// Allows the host of an http address until quit, everywhere.
void allow_http_host_everywhere(ShellState& state, std::string_view url);

}  // namespace velmorin
