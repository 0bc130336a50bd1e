/*
 * Opens the addresses one by one in the order given, choosing by is_velmorin_url, and focuses the
 * window last, even when the list is empty.
 */
#include "shell/main/instance_urls.h"

#include "pages/address_input.h"
#include "shell/account/account_link.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/tabs.h"

namespace velmorin {

void open_instance_urls(ShellState& state, const std::vector<std::string>& addresses) {
  for (const std::string& address : addresses) {
    if (is_velmorin_url(address))
      open_account_page_with_link(state, address);
    else
      create_content_webview(state, address, false);
  }
  if (state.window.native_window) state.window.native_window->focus();
}

}  // namespace velmorin
