#pragma once
// A frame's print, told to the view before it reaches it. The engine tells
// the view that a page asked to print, not which frame asked; after a cancel
// only a frame the user has just acted in may bring the dialog back, and
// another site's frame gets no activation from a press into the page.
//
// Every document's print() and document.execCommand('print') are ours: they
// send the view a word numbered for that frame's document, with whether the
// frame has the user's activation (read where the page cannot lie about it),
// and the engine's print of that document goes out only once the view has
// taken the word; then the view hears that the word is done. A page has one
// word out at a time, the others wait their turn, and nothing else of the
// page reaches the engine's print, so the one print that reaches the view
// between its answer and the word's end is that word's own. A print with no
// word out came another way, and counts as one without activation.

#include <webkit/webkit-web-process-extension.h>

namespace velmorin::webext {

void report_print_calls(WebKitWebProcessExtension* extension);

}  // namespace velmorin::webext
