#include "shell/tabs/page_tools.h"

#include "base/escape.h"
#include "base/json.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/zoom_levels.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/page_keyboard.h"
#include "shell/window/window_layout.h"
#include "shell/window/windows.h"
#include "storage/storage.h"

namespace velmorin {

namespace {

// The shell-world script of every web page that clears its selection.
constexpr std::string_view kFindEndChannel = "find-end";

Tab* active_tab(ShellState& state) {
  return find_tab(state.window.tabs, state.window.active_tab);
}

}  // namespace

void show_find_bar(ShellState& state) {
  state.window.find_open = true;
  layout_webviews(state);
  give_chrome_the_keyboard(state.window);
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
    // The found text stays selected after the search ends; the page's own
    // script world must not be asked to clear it (that would lend it a gesture).
    tab->webview->deliver_to_shell_script(std::string(kFindEndChannel), "");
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

namespace {

// The wrapper's answer is the JSON text of {ok, value}; the page can change
// what its own globals do, so anything else is taken as a failure.
user_event::ConsoleResult console_result_from(std::uint32_t window, const Result<std::string>& outcome) {
  if (!outcome) return {outcome.error().summary(), window, false};
  const auto value = parse_json_strict(*outcome);
  if (!value || !value->is_object()) return {"the page gave no readable result", window, false};
  const auto ok = value->find("ok");
  const auto text = value->find("value");
  if (ok == value->end() || !ok->is_boolean() || text == value->end() || !text->is_string())
    return {"the page gave no readable result", window, false};
  return {text->get<std::string>(), window, ok->get<bool>()};
}

}  // namespace

std::string console_code_script(const std::string& code) {
  // Indirect eval: the code runs at the page's top level, so what it declares
  // stays for the next line typed, as in the page's own console.
  return "(function(){try{return {ok:true,value:String((0,eval)(" + quote_js_string(code) +
         "))};}catch(e){return {ok:false,value:String(e&&e.message!==undefined?e.message:e)};}})()";
}

void run_console_code_in_tab(ShellState& state, const std::string& code) {
  const Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  if (!tab || !tab->webview) return;
  // The page's own world, as if the user had typed it into the page: never
  // the shell world, whose channel speaks for the browser. The result comes
  // back through the engine, not as a message a page could also send.
  tab->webview->evaluate_script(console_code_script(code), ScriptWorld::Page,
                                [proxy = state.proxy, window = state.window.id](Result<std::string> outcome) {
                                  (void)proxy.post(console_result_from(window, outcome));
                                });
}

void show_console_result(ShellState& state, bool ok, const std::string& text) {
  eval_in_console_panel(state, std::string("window.__shellResult&&__shellResult(") + (ok ? "true" : "false") +
                                   "," + quote_js_string(text) + ");");
}

void toggle_bookmark(ShellState& state) {
  const Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  if (!tab || tab->url.empty() || tab->url == "about:newtab") return;
  // The address in the bar, with its own title: a load under way has none
  // yet, and the page on screen's would name another address.
  const std::string url = tab->url;
  const std::string title = display_title_of(tab->url, tab->title);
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
