#pragma once
// The session file while the browser runs. Saving tabs.json comes with the
// session-file work; this is the entry point the chrome updates already call.

namespace velmorin {

struct ShellState;

// TODO(session file): writes tabs.json when its content changed.
void save_session_if_changed(ShellState& state);

}  // namespace velmorin
