#pragma once
// Closing a window and quitting: the questions asked before tabs are lost,
// and what the browser saves and clears on its way out.

#include <chrono>

namespace velmorin {

struct ShellState;

// How long quitting waits for the engine to clear site data before the loop ends anyway.
inline constexpr std::chrono::milliseconds kClearSiteDataAtQuitLimit{5000};

// The user closes the current window (its close button or the system's close
// request). Asks first when other windows stay open and this one has two tabs
// or more (with warn_on_close on); the last window quits instead.
void request_close_window(ShellState& state);

// The user quits. Asks first when two tabs or more are open in all windows
// together (with warn_on_close on).
void request_quit(ShellState& state);

// Ends the browser without asking: saves tabs.json, clears what clear_on_exit
// asks for, removes this instance's instance.json and ends the loop, once the
// site data is cleared or its time is up. From here on no event is handled.
void shutdown_browser(ShellState& state);

}  // namespace velmorin
