#include "shell/tabs/internal_pages.h"

#include "pages/placeholder_pages.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

void show_about_page(ShellState& state, std::uint32_t tab_id, const std::string& about_url) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  tab->load_serial = ++state.nav_serial;
  tab->title.reset();
  tab->qev_target.reset();
  tab->qev_app.reset();
  tab->loading = false;
  tab->url = about_url;
  push_nav_entry(tab->history, {NavEntryKind::About, about_url});
  write_internal_page(state, tab_id, render_about_page(about_url));
  if (state.window.active_tab == tab_id) {
    refresh_chrome_state(state);
    if (tab->webview) tab->webview->focus();
  } else {
    push_tab_strip(state);
  }
}

void show_not_an_address_page(ShellState& state, std::uint32_t tab_id, const std::string& text) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  tab->load_serial = ++state.nav_serial;
  tab->page_serial = tab->load_serial;
  tab->title.reset();
  tab->qev_target.reset();
  tab->qev_app.reset();
  tab->loading = false;
  tab->url.clear();
  push_nav_entry(tab->history, {NavEntryKind::NotAnAddress, text});
  write_internal_page(state, tab_id, render_not_an_address_page(text));
  refresh_chrome_for_tab(state, tab_id);
}

}  // namespace velmorin
