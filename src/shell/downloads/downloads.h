#pragma once
// The downloads of this run on the UI thread: the list in the shell state,
// the notices of each start and end, about:downloads kept current, and
// showing a finished file in the file manager.

#include <cstddef>

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// Adds the download to the list and says so in the active tab.
void handle_download_started(ShellState& state, const user_event::DownloadStarted& event);

// Closes the running download with the event's id, says how it ended, and
// draws about:downloads again when the window's active tab shows it. An end
// that matches no running download is still told.
void handle_download_finished(ShellState& state, const user_event::DownloadFinished& event);

// Shows the file of the list's entry at `index` in the file manager; an index
// outside the list is ignored, and so is the file manager's failure.
void show_download_in_folder(ShellState& state, std::size_t index);

}  // namespace velmorin
