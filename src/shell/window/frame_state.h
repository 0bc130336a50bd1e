#pragma once
// The window frame: the "win:" messages of the chrome, the tabs and the
// console panel (moving, resizing from an edge, maximising, minimising,
// closing, fullscreen, snapping), the frame state every page is told, and the
// delayed re-sync after the window settles.

#include <cstdint>
#include <string>

// close_snap_flyout, which every window action calls first.
#include "shell/window/snap_layouts.h"

namespace velmorin {

struct ShellState;

// Where a "win:" message came from. Only the chrome drives the window; a tab
// (by id) and the console panel may only ask for their edge state and resize
// from the edges they hold.
struct WindowMessageSource {
  enum class Kind { Chrome, Tab, ConsolePanel };
  Kind kind = Kind::Chrome;
  std::uint32_t tab = 0;

  static const WindowMessageSource Chrome;
  static const WindowMessageSource ConsolePanel;
  static constexpr WindowMessageSource from_tab(std::uint32_t id) { return {Kind::Tab, id}; }
};
inline constexpr WindowMessageSource WindowMessageSource::Chrome{Kind::Chrome, 0};
inline constexpr WindowMessageSource WindowMessageSource::ConsolePanel{Kind::ConsolePanel, 0};

// Tells the chrome {max, fs} and every page of the window whether its resize
// bands are on, when any of maximised, fullscreen or the console's state
// changed since the last push (always when forced).
void push_frame_state(ShellState& state, bool force);

// Posts a "win:sync" for the current window 180 ms from now, so that the
// pages learn the window's settled state; at most one is on its way.
void schedule_window_sync(ShellState& state);

// The text after "win:"; anything outside the vocabulary, or not allowed
// from that source, is ignored.
void handle_window_message(ShellState& state, const std::string& message,
                           WindowMessageSource source = WindowMessageSource::Chrome);

// The caption drag: the system's move loop from the press the chrome reported.
void start_window_drag(ShellState& state);
void toggle_window_maximized(ShellState& state);
// Activates the window's about:version tab, or opens one.
void open_about_version_tab(ShellState& state);

}  // namespace velmorin
