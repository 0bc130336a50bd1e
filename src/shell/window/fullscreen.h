#pragma once
// The window's own fullscreen, and giving it back when a page leaves the
// fullscreen it asked for.

#include <cstdint>

namespace velmorin {

struct ShellState;

// Puts the current window into borderless fullscreen or takes it out; the
// chrome hides while it is on (but for an open find bar).
void set_window_fullscreen(ShellState& state, bool on);

// After a page has left fullscreen, or another tab was activated: the window
// goes back to what it was before the page took it over.
void apply_page_fullscreen(ShellState& state);

// The escape key while a page holds fullscreen: the page is asked to leave it
// and the window is given back without waiting for the page.
void exit_page_fullscreen(ShellState& state);

// F11: the window's own fullscreen on or off; a page's fullscreen off.
void toggle_window_fullscreen(ShellState& state);

// Asks a tab's page to leave fullscreen; the engine reports the change back.
// The browser took the screen from the page: its requests for it are refused
// until the user clicks into it again.
// The tab's shell-world script does it on data the shell delivers: a script
// run in the page would lend the page a user gesture.
void ask_page_to_leave_fullscreen(ShellState& state, std::uint32_t tab_id);
inline constexpr const char* kLeaveFullscreenChannel = "leave-fullscreen";
// The receiver in every tab's shell-world script.
inline constexpr const char* kLeaveFullscreenReceiver =
    "window.ipc.on('leave-fullscreen',function(){try{var d=document;"
    "if(d.fullscreenElement&&d.exitFullscreen)d.exitFullscreen();"
    "else if(d.webkitFullscreenElement&&d.webkitExitFullscreen)d.webkitExitFullscreen();}catch(e){}});";

}  // namespace velmorin
