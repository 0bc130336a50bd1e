#pragma once
// The session at start-up and while the browser runs. Saving and restoring
// tabs.json come with the session-file work; these are the entry points
// start-up and the chrome updates already call.

#include <string>
#include <vector>

namespace velmorin {

struct ShellState;

// Opens the start-up tabs: the addresses from the command line in order, or
// a new-tab page. TODO(session restore): tabs.json is restored first when
// restore_session is on.
void open_startup_tabs(ShellState& state, const std::vector<std::string>& start_urls);

// TODO(session file): writes tabs.json when its content changed.
void save_session_if_changed(ShellState& state);

}  // namespace velmorin
