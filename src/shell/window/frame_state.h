#pragma once
// The window frame's state as the pages see it (maximised, fullscreen, the
// console's edge) and the delayed window sync. The snap flyout and the frame
// pushes come with the window-frame work; these are the entry points the
// event loop and the layout already call.

#include <string>

namespace velmorin {

struct ShellState;

// Pushes {max, fs} to the chrome when it changed (always when forced).
// TODO(window frame): the edge state to every page as well.
void push_frame_state(ShellState& state, bool force);

// TODO(snap layouts): closes the current window's snap flyout when open.
void close_snap_flyout(ShellState& state);

// Posts a "win:sync" for the current window 180 ms from now, so that the
// pages learn the window's settled state; at most one is on its way.
void schedule_window_sync(ShellState& state);

// The chrome's "win:" messages (the text after "win:"): moving, maximising,
// minimising and closing the window, and the frame-state handshake.
// TODO(window frame): edge resizing, fullscreen, the about tab and the snap
// flyout messages.
// The console panel sends the same messages for its own resize edge.
// TODO(window frame): the panel's own rules for its edge.
enum class WindowMessageSource { Chrome, ConsolePanel };
void handle_window_message(ShellState& state, const std::string& message,
                           WindowMessageSource source = WindowMessageSource::Chrome);

}  // namespace velmorin
