#include "shell/chrome/commands.h"

#include <optional>
#include <string>

#include "shell/chrome/message_parsing.h"
#include "shell/core/shell_state.h"
#include "shell/core/side_tables.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/page_tools.h"
#include "shell/tabs/tab_operations.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/frame_state.h"
#include "shell/window/fullscreen.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

void open_new_tab(ShellState& state, bool force_private) {
  create_content_webview(state, std::nullopt, force_private);
  focus_address_field(state);
}

// What was closed last: the whole last window when its addresses are still
// the newest closed ones, else the newest closed tab.
void reopen_closed_tab(ShellState& state) {
  if (auto window_urls = take_closed_window_urls(state.tables, state.closed_tabs)) {
    (void)state.proxy.post(user_event::OpenWindowUrls{std::move(*window_urls)});
    return;
  }
  if (state.closed_tabs.empty()) return;
  std::string url = std::move(state.closed_tabs.back());
  state.closed_tabs.pop_back();
  create_content_webview(state, url, false);
}

// "tab1" … "tab8" pick a position, "tab9" the last tab; true when the name
// is of that form, whether or not such a tab exists.
bool select_tab_by_number(ShellState& state, std::string_view name) {
  if (name.size() < 4 || !name.starts_with("tab")) return false;
  const auto number = parse_message_id(name.substr(3));
  if (!number) return false;
  const std::vector<Tab>& tabs = state.window.tabs;
  if (tabs.empty() || *number == 0) return true;
  const std::size_t index = *number == 9 ? tabs.size() - 1 : *number - 1;
  if (index < tabs.size()) select_tab(state, tabs[index].id);
  return true;
}

void show_about_in_active_tab(ShellState& state, const char* address) {
  show_about_page(state, state.window.active_tab, address);
}

void focus_question_or_address(ShellState& state) {
  Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  if (tab && tab->qev_target && !tab->qev_app) {
    if (tab->webview) tab->webview->focus();
    eval_in_tab(state.window.tabs, tab->id, "var q=document.getElementById('q');if(q)q.focus();");
    return;
  }
  focus_address_field(state);
}

void escape(ShellState& state) {
  if (state.window.page_fullscreen_tab)
    exit_page_fullscreen(state);
  else if (state.window.find_open)
    close_find_bar(state);
  else if (state.window.snap_flyout)
    close_snap_flyout(state);
}

}  // namespace

void focus_address_field(ShellState& state) {
  if (!state.window.chrome) return;
  state.window.chrome->focus();
  call_chrome_hook(state, "__focusUrl");
}

void run_command(ShellState& state, std::string_view name) {
  if (name == "newtab") return open_new_tab(state, false);
  if (name == "privatetab") return open_new_tab(state, true);
  if (name == "newwindow" || name == "privatewindow") {
    (void)state.proxy.post(user_event::OpenWindow{std::nullopt, name == "privatewindow"});
    return;
  }
  if (name == "closetab") return close_tab(state, state.window.active_tab);
  if (name == "reopentab") return reopen_closed_tab(state);
  if (name == "nexttab") return select_tab_relative(state, +1);
  if (name == "prevtab") return select_tab_relative(state, -1);
  if (name == "focusurl") return focus_address_field(state);
  if (name == "ask") return focus_question_or_address(state);
  if (name == "reload") return reload_tab(state);
  if (name == "back") return go_back_forward(state, -1);
  if (name == "forward") return go_back_forward(state, +1);
  if (name == "find") return show_find_bar(state);
  if (name == "print") return print_tab(state);
  if (name == "bookmark") return toggle_bookmark(state);
  if (name == "zoomin") return zoom_active_tab(state, +1);
  if (name == "zoomout") return zoom_active_tab(state, -1);
  if (name == "zoomreset") return zoom_active_tab(state, 0);
  if (name == "fullscreen") return set_window_fullscreen(state, !state.window.fullscreen);
  if (name == "devconsole") return toggle_dev_console(state);
  if (name == "history") return show_about_in_active_tab(state, "about:history");
  if (name == "downloads") return show_about_in_active_tab(state, "about:downloads");
  if (name == "settings") return show_about_in_active_tab(state, "about:settings");
  if (name == "shortcuts") return show_about_in_active_tab(state, "about:shortcuts");
  if (name == "escape") return escape(state);
  (void)select_tab_by_number(state, name);
}

}  // namespace velmorin
