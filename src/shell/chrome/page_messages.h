#pragma once
// The messages that scripts in content pages post to the shell, and who may
// send which: any page, only a document the shell wrote, or only such a
// document in a tab that shows an about: page.

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// Reads where the message comes from (page_seal.h), matches it against the
// vocabulary and acts on the current window; anything that does not match or
// whose sender lacks the right is ignored without a trace.
void handle_page_message(ShellState& state, const user_event::PageMessage& message);

}  // namespace velmorin
