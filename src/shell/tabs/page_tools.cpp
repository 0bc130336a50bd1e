#include "shell/tabs/page_tools.h"

#include "base/escape.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/zoom_levels.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/window_layout.h"
#include "storage/storage.h"

namespace velmorin {

namespace {

Tab* active_tab(ShellState& state) {
  return find_tab(state.window.tabs, state.window.active_tab);
}

}  // namespace

void show_find_bar(ShellState& state) {
  state.window.find_open = true;
  layout_webviews(state);
  if (state.window.chrome) state.window.chrome->focus();
  eval_in_chrome(state, "window.__showFind&&__showFind(true);");
}

void find_in_page(ShellState& state, const std::string& query, bool backwards, bool new_query) {
  if (new_query) state.window.find_text = query;
  // The engine searches, not a script in the page: the page can neither see
  // the query nor fake the count.
  if (Tab* tab = active_tab(state); tab && tab->webview) tab->webview->find(query, backwards, new_query);
}

void show_find_count(ShellState& state, std::uint32_t tab_id, std::uint32_t matches) {
  if (tab_id != state.window.active_tab) return;
  call_chrome_hook(state, "__findCount", matches);
}

void close_find_bar(ShellState& state) {
  state.window.find_open = false;
  state.window.find_text.clear();
  eval_in_chrome(state, "window.__showFind&&__showFind(false);");
  if (Tab* tab = active_tab(state); tab && tab->webview) {
    tab->webview->end_find();
    tab->webview->focus();
  }
  layout_webviews(state);
}

void zoom_active_tab(ShellState& state, int step) {
  Tab* tab = active_tab(state);
  if (!tab) return;
  tab->zoom = zoom_factor_after(tab->zoom, step);
  if (tab->webview) tab->webview->set_zoom(tab->zoom);
  call_chrome_hook(state, "__setZoom", zoom_percent(tab->zoom));
}

std::string console_code_script(const std::string& code) {
  return "(function(){try{var _r=eval(" + quote_js_string(code) +
         ");window.ipc.postMessage('console-result:'+JSON.stringify({ok:true,value:String(_r)}));}"
         "catch(e){window.ipc.postMessage('console-result:'+JSON.stringify({ok:false,value:e.message}));}})("
         ")";
}

void run_console_code_in_tab(ShellState& state, const std::string& code) {
  const Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  // The page's own world, as if the user had typed it into the page: never
  // the shell world, whose channel speaks for the browser.
  if (tab && tab->webview) tab->webview->evaluate_script(console_code_script(code), ScriptWorld::Page);
}

void toggle_bookmark(ShellState& state) {
  const Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  if (!tab || tab->url.empty() || tab->url == "about:newtab") return;
  const std::string url = tab->url;
  const std::string title = tab_display_title(*tab);
  const auto bookmarked = is_bookmarked(state.storage, url);
  const bool was = bookmarked && *bookmarked;
  if (was) {
    (void)delete_bookmark(state.storage, url);
    show_status_toast(state, "Bookmark removed");
  } else {
    (void)add_bookmark(state.storage, url, title);
    show_status_toast(state, "Bookmarked " + title);
  }
  call_chrome_hook(state, "__setStar", !was);
}

}  // namespace velmorin
