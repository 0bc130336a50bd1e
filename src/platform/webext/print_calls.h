#pragma once
// A frame's window.print(), told to the view before it reaches it. The engine
// tells the view that a page asked to print, not which frame asked; after a
// cancel only a frame the user has just acted in may bring the dialog back,
// and another site's frame gets no activation from a press into the page.
// Every document's print is a function of ours that says whether its frame
// has the user's activation (read where the page cannot lie about it) and,
// once the view has the word, prints as the engine's own did. A print() that
// reaches the view with no word before it came another way, and counts as one
// without activation.

#include <webkit/webkit-web-process-extension.h>

namespace velmorin::webext {

void report_print_calls(WebKitWebProcessExtension* extension);

}  // namespace velmorin::webext
