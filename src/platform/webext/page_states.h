#pragma once
// Tells the view when the main frame's document changes its own address
// without a load. The UI process hears of that only through the view's
// address, which names a pending load from its start as well; here the
// document itself can be asked.

#include <webkit/webkit-web-process-extension.h>

namespace velmorin::webext {

void watch_page_states(WebKitWebPage* page);

}  // namespace velmorin::webext
