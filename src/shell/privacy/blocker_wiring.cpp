#include "shell/privacy/blocker_wiring.h"

#include "platform/webview.h"

namespace velmorin {

void apply_shell_blocker_lists(ShellState&) {
  // TODO(blocker lists): nothing is blocked until the lists are applied.
}

void start_shell_blocker_list_update(ShellState&) {
  // TODO(blocker list updates): no list download yet.
}

void attach_tracker_blocker(WebView& webview) {
  webview.attach_request_filter();
}

void detach_tracker_blocker(WebView& webview) {
  webview.detach_request_filter();
}

}  // namespace velmorin
