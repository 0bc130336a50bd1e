#pragma once
// The session while the browser runs: the snapshot of the open windows that
// tabs.json holds, and saving it whenever the tab strips change it.

#include "shell/session/session_file.h"

namespace velmorin {

struct ShellState;

// The saved windows in the order they opened (private ones left out), each
// with its kept tabs: not private, not blank, not the new-tab page, not the
// sign-in tab. A window without kept tabs is left out; none at all gives the
// empty record.
SavedTabs build_saved_tabs(const ShellState& state);

// Writes tabs.json when the snapshot differs from the last one compared.
// Nothing while the start-up tabs are being restored.
void save_session_if_changed(ShellState& state);

}  // namespace velmorin
