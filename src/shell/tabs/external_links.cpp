#include "shell/tabs/external_links.h"

#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

void handle_external_link(ShellState& state, std::uint32_t tab_id, const std::string& url) {
  const SchemeClass scheme = classify_url_scheme(url);
  if (scheme.kind == SchemeClass::Blocked) {
    show_toast_in_tab(state.window.tabs, tab_id, "Velmorin does not open links of this kind.");
    return;
  }
  if (scheme.kind != SchemeClass::External) return;
  if (state.platform->ask_yes_no("Open in another app?",
                                 "This link wants to open another application:\n" + url))
    (void)state.platform->open_uri_externally(url);
}

}  // namespace velmorin
