#pragma once
// The browser's keyboard shortcuts, the one table of them. The window hears
// every key press before the focused webview hands it to its page (whatever
// the page or frame, whether it runs scripts, however busy its process), so
// a shortcut is taken there and the page never sees it; every other key
// goes on to the page. Pages' own events and messages never come here.

#include <optional>
#include <string>

#include "platform/event_loop.h"

namespace velmorin {

// The command a key press asks for ("newtab", "tab2", "escape" …), or none.
std::optional<std::string> shortcut_of_window_key(const WindowKeyPressed& press);

// What the window does with a press: a shortcut is the shell's alone, except
// Escape, which the page has as well (it closes the page's own things too);
// undo and redo go to the page first and are the engine's where the page
// leaves them (Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo); every other key
// is the page's.
KeyCapture capture_of_window_key(const WindowKeyPressed& press);

}  // namespace velmorin
