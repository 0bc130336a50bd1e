#pragma once
// The event loop's side of the shell: window events for the window they name,
// and user events routed to the window they belong to, which then stays the
// current window until an event for another one arrives.

#include "platform/event_loop.h"
#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

void handle_window_event(ShellState& state, const WindowEvent& event);

// Makes the event's window current (by window id, by tab id, or the focused
// window), opens windows for OpenWindow and OpenWindowUrls, and hands
// everything else to handle_user_event.
void route_user_event(ShellState& state, UserEvent event);

// One case per kind of event.
void handle_user_event(ShellState& state, UserEvent event);

}  // namespace velmorin
