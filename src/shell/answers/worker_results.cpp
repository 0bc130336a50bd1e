#include "shell/answers/worker_results.h"

#include "shell/tabs/navigation.h"
#include "shell/core/shell_state.h"

namespace velmorin {

Tab* tab_for_worker_result(ShellState& state, std::uint32_t tab_id, std::uint64_t serial) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab || tab->load_serial != serial) return nullptr;
  return tab;
}

void handle_qev_fallback_url(ShellState& state, const user_event::QevFallbackUrl& event) {
  // TODO(answers audit): the "probe" audit line is written first, whatever follows.
  if (!tab_for_worker_result(state, event.tab, event.serial)) return;
  navigate_tab_to(state, event.tab, "https://" + event.host,
                  "No QEV site at " + event.host + " \u2014 opened the web page instead");
}

}  // namespace velmorin
