#include "shell/main/startup_tabs.h"

#include "shell/core/shell_state.h"
#include "shell/tabs/tabs.h"

namespace velmorin {

void open_startup_tabs(ShellState& state, const std::vector<std::string>& start_urls) {
  if (start_urls.empty()) {
    create_content_webview(state, std::nullopt, false);
    return;
  }
  // Each address opens in a tab that becomes the active one, so the last ends active.
  open_tabs_for_urls(state, start_urls, start_urls.size() - 1);
}

}  // namespace velmorin
