#pragma once
// A page's request for a new window: a link with a target, which the
// engine's policy hook decides on, or window.open, its "create" signal. The
// engine never opens a window itself: the shell hears of the request and
// decides, and nothing gets the browser's own addresses.

#include <webkit/webkit.h>

#include "platform/gtk/main_frame_document.h"
#include "platform/gtk/user_presses.h"
#include "platform/webview.h"

namespace velmorin {

// Tells the shell of the page's request for a window at the action's
// address, asked from `document`, with the user's latest press into the page
// (its number and how long ago it was); a request for one of the browser's
// own addresses goes nowhere.
void ask_shell_for_new_window(const WebViewHandlers& handlers, WebKitNavigationAction* action,
                              const MainFrameDocument& document, const UserPresses& presses);

}  // namespace velmorin
