#pragma once
// window.ipc.postMessage for every document of every frame, carrying to the
// view the facts of the document that really made the call: its address, its
// origin and whether its frame is the main frame.

#include <webkit/webkit-web-process-extension.h>

namespace velmorin::webext {

void install_page_messages(WebKitWebProcessExtension* extension);

}  // namespace velmorin::webext
