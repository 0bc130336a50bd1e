#pragma once
// Key presses as the window reports them to the shell: named as pages see
// them, so that the shell's table of shortcuts reads like a page's keys.

#include <gtk/gtk.h>

#include "platform/event_loop.h"

namespace velmorin {

// The press of `keyval` (as the toolkit translated it, Shift applied) on the
// hardware key `keycode` with the modifiers of `state`.
WindowKeyPressed key_press_of(guint keyval, guint keycode, GdkModifierType state);

}  // namespace velmorin
