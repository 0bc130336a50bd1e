#pragma once
// Key presses as the window reports them to the shell: named as pages see
// them, so that one table of shortcuts serves pages and the window alike.

#include <gtk/gtk.h>

#include "platform/event_loop.h"

namespace velmorin {

// The press of `keyval` (as the toolkit translated it, Shift applied) with
// the modifiers of `state`.
WindowKeyPressed key_press_of(guint keyval, GdkModifierType state);

}  // namespace velmorin
