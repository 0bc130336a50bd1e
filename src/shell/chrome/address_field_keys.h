#pragma once
// A window that opens for an address to be typed (a new window, or one that
// starts on the new-tab page): a person types at once, before its chrome page
// can take keys. The window keeps every key until the address field has the
// focus, then hands them on in order; none is lost and none reaches a page.
//
// Keys typed from the new-window command on land in the window it came from
// until the desktop moves the keyboard: that window holds them as well, and
// they are typed into the new window's address field, before its own. A
// new-window key among them opens another window, which takes what was typed
// after it.

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/event_loop.h"

namespace velmorin {

struct ShellState;

// Gives the current window's address field the keys: at once when its chrome
// page is ready, else they are kept until it is.
void give_keys_to_address_field(ShellState& state);

// The chrome page of the current window has come: when its keys are kept, its
// address field takes the focus and then the keys.
void chrome_ready_for_kept_keys(ShellState& state);

// The address field has the focus (or the keys waited long enough): the keys
// its opener held go into it, then its own kept keys go on.
void release_kept_keys(ShellState& state);

// The new-window command in the current window: that window holds what is
// typed next, for the window it opens.
void open_window_for_typed_address(ShellState& state, bool private_window);
// The window `opener_id` lost the keyboard (or closed): a window it was
// handing keys over to takes the rest of them and goes on.
void opener_lost_keyboard(ShellState& state, std::uint32_t opener_id);
// The window `window_id` held keys for a window that did not open: they go on
// in it after all.
void give_back_kept_keys(ShellState& state, std::uint32_t window_id);
// The window the keys were held for closed first: they reach no page.
void drop_kept_keys(ShellState& state, std::uint32_t window_id);

// Key presses typed for an address field, in turns: what to type into the
// field, each key with its effect there ([{"text":"a"}, {"key":"Backspace",
// "ctrl":true}, {"key":"ArrowLeft","shift":true}, {"key":"a","ctrl":true} …
// {"key":"Enter"}]), then either a paste (Ctrl+V: the clipboard's text goes
// in before anything after it) or the shortcut that came after it, which
// runs in its turn. A press that neither types, edits nor is a shortcut
// does nothing.
struct TypedTurn {
  JsonValue typing = JsonValue::array();
  bool paste = false;
  std::string command;  // empty: none
};
std::vector<TypedTurn> turns_of_typed_keys(const std::vector<WindowKeyPressed>& presses);

}  // namespace velmorin
