#pragma once
// The tabs the browser starts with.

#include <string>
#include <vector>

namespace velmorin {

struct ShellState;

// Opens the start-up tabs: the addresses from the command line in order, or
// a new-tab page. TODO(session restore): tabs.json is restored first when
// restore_session is on.
void open_startup_tabs(ShellState& state, const std::vector<std::string>& start_urls);

}  // namespace velmorin
