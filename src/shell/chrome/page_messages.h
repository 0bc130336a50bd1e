#pragma once
// Messages that the shell's own pages, and the site-information panel, post
// from a tab.

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// Messages of the shell's pages are taken only from a tab's main frame while
// it holds a document the shell wrote (never an http, https or file page);
// the panel's "site-act:" comes through the shell's isolated script world.
void handle_page_message(ShellState& state, const user_event::PageMessage& message);

}  // namespace velmorin
