#pragma once
// Key presses as the window reports them to the shell: named as pages see
// them, so that the shell's table of shortcuts reads like a page's keys.

#include <gtk/gtk.h>

#include <span>
#include <vector>

#include "platform/event_loop.h"

namespace velmorin {

// The press of `keyval` (as the toolkit translated it, Shift applied) on the
// hardware key `keycode` with the modifiers of `state`.
WindowKeyPressed key_press_of(guint keyval, guint keycode, GdkModifierType state);

// What one key types in one of the keyboard's layouts.
struct LayoutKey {
  guint keyval = 0;           // 0: nothing
  bool latin_layout = false;  // the layout types Latin letters
};

// Shortcuts are Latin letters: a press that typed a letter of another script
// (Cyrillic, Greek, Hebrew …) is read as what the same key types in the
// first Latin layout of `layouts` (the keyboard's layouts in their order),
// or where the keyboard has none, as `us_typed` (what it types on a US
// keyboard). Any other press is read as typed, on Latin layouts too
// (AZERTY's A is A wherever the key is).
guint shortcut_keyval(guint keyval, std::span<const LayoutKey> layouts, guint us_typed);

// The same for a press of `keycode` at `level` on `display`'s keyboard.
guint shortcut_keyval_on(GdkDisplay* display, guint keyval, guint keycode, int level);

// What the key types at `level` on a US keyboard (level 1 is Shift); 0 for
// keys outside the main block.
guint us_keyval(guint keycode, int level);

// What the key types at `level` in each of the display's layouts.
std::vector<LayoutKey> layout_keys(GdkDisplay* display, guint keycode, int level);

}  // namespace velmorin
