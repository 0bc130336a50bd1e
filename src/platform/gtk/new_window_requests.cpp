/*
 * Passes a page's window request to the shell's on_new_window handler, with the document and press
 * state read at the time of the call.
 */
#include "platform/gtk/new_window_requests.h"

#include <string>

#include "platform/gtk/navigation_gate.h"

namespace velmorin {

void ask_shell_for_new_window(const WebViewHandlers& handlers, WebKitNavigationAction* action,
                              const MainFrameDocument& document, const UserPresses& presses) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A null address becomes an empty one, which has no scheme, so it still reaches the shell.
  const std::string url = uri ? uri : "";
  if (!handlers.on_new_window || is_private_scheme_address(url)) return;
  handlers.on_new_window(WebNewWindowRequest{url, webkit_navigation_action_is_user_gesture(action) != FALSE,
                                             document.committed_url, document.uncommitted_load.has_value(),
                                             presses.latest(), presses.latest_age_at_last_input()});
}

}  // namespace velmorin
