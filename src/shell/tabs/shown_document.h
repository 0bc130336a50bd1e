#pragma once
// The address bar, the identity chip, the window title and visits name the
// document a tab shows. A load the user started may show its address while
// it is under way; when it ends without a document of its own the tab goes
// back to what it showed. A load a page started changes nothing until it
// commits.

#include "shell/core/tab.h"

namespace velmorin {

// The tab's document committed: what the tab says of it now is what a load
// that comes to nothing goes back to.
void remember_shown_document(Tab& tab);

// A load ended without a document: the tab says again what it said of the
// document still on screen, and nothing queued for the load reaches it.
void return_to_shown_document(Tab& tab);

// The load the tab went back from started after all: the tab says again
// what it said of it, with what it had queued for it. False when there is
// none to go on with.
bool resume_given_up_load(Tab& tab);

}  // namespace velmorin
