#pragma once
// A page's own states: the addresses a document gives itself without a load
// (history.pushState and replaceState, fragments, the page's history.back())
// are the tab's address and steps of its back/forward list, and Back and
// Forward between two of them go through the engine without a load.

#include <cstdint>

#include "shell/core/tab.h"
#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// The tab's document changed its own address. While a load of the shell's
// has not replaced that document, only what the tab remembers of it
// changes: the bar keeps the load's address until it commits or ends.
void handle_same_document_navigation(ShellState& state, const user_event::SameDocumentNavigation& event);

// Back (-1) or forward (+1) on the tab when that entry is another state of
// the document on screen: the engine takes the step through its own list.
// False when the step is a load, which the caller starts instead.
bool step_through_page_states(ShellState& state, Tab& tab, int delta);

}  // namespace velmorin
