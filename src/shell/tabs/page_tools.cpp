#include "shell/tabs/page_tools.h"

#include "base/escape.h"
#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"
#include "storage/storage.h"

namespace velmorin {

void show_find_bar(ShellState&) {}

void find_in_page(ShellState& state, const std::string& query, bool, bool new_query) {
  if (new_query) state.window.find_text = query;
}

void close_find_bar(ShellState&) {}

void zoom_active_tab(ShellState&, int) {}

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
