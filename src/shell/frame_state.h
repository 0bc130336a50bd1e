#pragma once
// The window frame's state as the pages see it (maximised, fullscreen, the
// console's edge) and the delayed window sync. The snap flyout and the frame
// pushes come with the window-frame work; these are the entry points the
// event loop and the layout already call.

namespace velmorin {

struct ShellState;

// TODO(window frame): pushes {max, fs} to the chrome when it changed (always
// when forced) and the edge state to the pages.
void push_frame_state(ShellState& state, bool force);

// TODO(snap layouts): closes the current window's snap flyout when open.
void close_snap_flyout(ShellState& state);

// TODO(window frame): posts a delayed "win:sync" for the current window
// (at most one on its way per window).
void schedule_window_sync(ShellState& state);

}  // namespace velmorin
