#include "shell/answers/qev_address.h"

#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

void open_qev_address(ShellState& state, std::uint32_t tab_id, const std::string& target) {
  // TODO(answers pages): resolve the site and show its conversation page.
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  tab->load_serial = ++state.nav_serial;
  tab->qev_target = target;
  tab->url = "qev://" + target;
  show_status_toast(state, "QEV answers are not supported yet");
  refresh_chrome_for_tab(state, tab_id);
}

void start_qev_lookup(ShellState& state, std::uint32_t tab_id, const std::string& name, bool) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  tab->load_serial = ++state.nav_serial;
  tab->https_stop_url.reset();
  tab->pending_question.reset();
  tab->qev_app.reset();
  tab->qev_target = name;
  tab->url = "qev://" + name;
  show_status_toast(state, "QEV answers are not supported yet");
  refresh_chrome_for_tab(state, tab_id);
}

}  // namespace velmorin
