#pragma once
// The tabs the browser starts with.

#include <string>
#include <vector>

namespace velmorin {

struct ShellState;

// Opens what the browser shows after start: the command-line addresses in
// order; else, with restore_session on, the saved windows of tabs.json (with
// their active and pinned tabs); else a new-tab page. Product links from the
// command line go to the account page last. Called once, by start-up, which
// holds session saving off meanwhile.
void open_startup_tabs(ShellState& state, const std::vector<std::string>& start_urls);

}  // namespace velmorin
