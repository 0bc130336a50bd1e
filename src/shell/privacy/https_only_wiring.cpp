/*
 * Keeps the page processes' HTTPS-only mode equal to the shell's by sending the whole mode and
 * host list.
 */
#include "shell/privacy/https_only_wiring.h"

#include <algorithm>
#include <string>
#include <vector>

#include "privacy/https_only.h"
#include "shell/core/shell_state.h"

namespace velmorin {

void share_https_only_with_pages(const ShellState& state) {
  if (!state.web_context || !state.https_only) return;
  std::vector<std::string> hosts(state.https_only->allowed_hosts.begin(), state.https_only->allowed_hosts.end());
  // Sorting makes the same set of hosts go out in the same order.
  std::ranges::sort(hosts);
  state.web_context->set_https_only(state.https_only->enabled, hosts);
}

void allow_http_host_everywhere(ShellState& state, std::string_view url) {
  if (!state.https_only) return;
  allow_http_host(*state.https_only, url);
  share_https_only_with_pages(state);
}

}  // namespace velmorin
