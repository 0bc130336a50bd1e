#pragma once
// The browser's shortcuts for key presses that reach the window itself. The
// shell's keyboard bridge takes every shortcut in a document it runs in and
// stops it there; a document without it hands its keys on to the window (a
// frame whose sandbox forbids scripts runs no event listener, the bridge's
// neither). The names are the bridge's (assets/keyboard_bridge.js): a key
// must ask for the same command in every document.

#include <optional>
#include <string>

#include "platform/event_loop.h"

namespace velmorin {

// The command a key press asks for ("newtab", "tab2" …), or none. Never
// "escape": the bridge posts it and lets it on to the page, so it reaches the
// window from documents the bridge did run in too.
std::optional<std::string> shortcut_of_window_key(const WindowKeyPressed& press);

}  // namespace velmorin
