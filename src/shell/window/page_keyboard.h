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
// Whether the window's keyboard focus is in its chrome (a bar, a button).
bool chrome_has_the_keyboard(const BrowserWindow& window);
// `tab` came to the front as a page's new window the user's act opened (a
// link with a target, window.open, a link opened in a new tab): its page
// takes the keyboard, as a tab the user selects does. At once when the
// keyboard was elsewhere than in the chrome as the tab came (in the page the
// user acted in), else once the chrome has said that none of its fields has
// it: the user moved to a bar meanwhile.
//
// Given at once, the page comes a moment after the tab: the view shows a
// blank document until the page's commits, and keys it gets meanwhile are
// lost. So what is typed from then on waits in the window until the tab's
// load has its document or ends without one, the tab leaves the front, or a
// few seconds (a site that does not answer holds no shortcut long).
void give_new_tab_the_keyboard(ShellState& state, std::uint32_t tab, bool chrome_had_keyboard);
// The tab's load committed its document, or ended without one.
void new_tab_load_settled(ShellState& state, std::uint32_t tab);
// Another tab of the window comes to the front, or the tab closes.
void tab_leaves_front(BrowserWindow& window, std::uint32_t tab);
void new_tab_keys_due(ShellState& state, const user_event::NewTabKeysDue& due);
void take_chrome_keyboard_answer(ShellState& state, const user_event::ChromeKeyboardAnswer& answer);
// The chrome takes the keyboard for a bar of its own: a page that waited for
// it goes without.
void give_chrome_the_keyboard(BrowserWindow& window);

}  // namespace velmorin
