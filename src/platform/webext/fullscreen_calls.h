#pragma once
// A document has the full screen calls (requestFullscreen and the rest) or
// not by the engine's feature as it stands when the element and document
// interfaces are first reached in it, and keeps them for its life. The view
// turns the feature off to refuse a page and on again at the user's press: a
// document whose scripts first reached them while refused would have no full
// screen for the user's click either. They are reached here as the document
// starts, before any of its scripts, when the view has the feature on for
// every navigation it lets go ahead.

#include <webkit/webkit-web-process-extension.h>

namespace velmorin::webext {

void fix_fullscreen_calls_at_document_start();

}  // namespace velmorin::webext
