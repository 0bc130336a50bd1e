#pragma once
// Whether the page of an address typed in the bar takes the keyboard.
//
// It does, once the address goes to its tab: the user reads or types in the
// page next. But on a busy machine the chrome's word that the address was
// typed can come late, after the user has clicked the bar again (or pressed
// the key to it) and begun typing the next address, whose keys would then go
// to the page. So the chrome is asked first, behind everything the user did
// in it so far, whether one of its fields has the keyboard; the page takes
// it only when none has and the user neither clicked into the chrome nor
// gave one of its bars the keyboard while the question was out.

#include <cstdint>

#include "shell/core/browser_window.h"
#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// An address typed in the bar went to `tab`, the active one.
void give_page_the_keyboard_after_typed_address(ShellState& state, std::uint32_t tab);
void take_chrome_keyboard_answer(ShellState& state, const user_event::ChromeKeyboardAnswer& answer);
// The chrome takes the keyboard for a bar of its own: a page that waited for
// it goes without.
void give_chrome_the_keyboard(BrowserWindow& window);

}  // namespace velmorin
