#pragma once
// A window that opens for an address to be typed (a new window, or one that
// starts on the new-tab page): a person types at once, before its chrome page
// can take keys. The window keeps every key until the address field has the
// focus, then hands them on in order; none is lost and none reaches a page.

namespace velmorin {

struct ShellState;

// Gives the current window's address field the keys: at once when its chrome
// page is ready, else they are kept until it is.
void give_keys_to_address_field(ShellState& state);

// The chrome page of the current window has come: when its keys are kept, its
// address field takes the focus and then the keys.
void chrome_ready_for_kept_keys(ShellState& state);

// The address field has the focus (or the keys waited long enough): the kept
// keys go on.
void release_kept_keys(ShellState& state);

}  // namespace velmorin
