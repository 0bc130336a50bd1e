/*
 * Finds a command by name in one constant table and runs it on the current window: shortcuts look
 * it up by key name, the application menu by item id. Both lookups scan the rows from the top and
 * call the matching row's function with the shell state. A key name that no row has falls through
 * to the tab-number rule, while an unknown menu id comes back as false so that the caller can try
 * it elsewhere. An empty string in a row means that the command lacks that name, so both lookups
 * turn away an empty name before they scan.
 */
#include "shell/chrome/address_field_keys.h"
#include "shell/chrome/commands.h"

#include <optional>
#include <string>
#include <utility>

#include "base/trace.h"
#include "shell/account/sign_in.h"
#include "shell/answers/qev_address.h"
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
#include "shell/window/page_keyboard.h"
#include "shell/window/quitting.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

// The product's own site, opened as an answers address by the menu's "Home".
constexpr char kHomeSite[] = "velmorin.org";

// Focus moves after the tab exists, so the keyboard ends up in the address field and not wherever
// creating the tab left it.
void open_new_tab(ShellState& state, bool force_private) {
  create_content_webview(state, std::nullopt, force_private);
  focus_address_field(state);
}

// What was closed last: the whole last window when its addresses are still
// the newest closed ones, else the newest closed tab.
void reopen_closed_tab(ShellState& state) {
  // A value here means that the whole window comes back, through an event posted to the loop; the
  // return below then keeps the same command from reopening a single tab as well.
  if (auto window_urls = take_closed_window_urls(state.tables, state.closed_tabs)) {
    (void)state.proxy.post(user_event::OpenWindowUrls{std::move(*window_urls)});
    return;
  }
  if (state.closed_tabs.empty()) return;
  // The list is used as a stack with the newest address at the back. The string is moved out
  // before pop_back destroys its element.
  std::string url = std::move(state.closed_tabs.back());
  state.closed_tabs.pop_back();
  create_content_webview(state, url, false);
}

// The tab-number rule: "tab1" … "tab8" pick a position of the tab strip,
// "tab9" the last tab; a number past the tabs does nothing.
void select_tab_by_number(ShellState& state, std::string_view name) {
  // The length test drops a bare "tab"; a name such as "table" gets past it but fails as a number
  // on the next line.
  if (name.size() < 4 || !name.starts_with("tab")) return;
  const auto number = parse_message_id(name.substr(3));
  const std::vector<Tab>& tabs = state.window.tabs;
  // Zero and an empty strip are refused first because both subtractions below are unsigned and
  // would wrap around.
  if (!number || *number == 0 || tabs.empty()) return;
  // With three tabs, "tab2" gives index 1 and "tab9" index 2, while "tab5" gives index 4, which
  // the bound check drops.
  const std::size_t index = *number == 9 ? tabs.size() - 1 : *number - 1;
  if (index < tabs.size()) select_tab(state, tabs[index].id);
}

void show_about_in_active_tab(ShellState& state, const char* address) {
  show_about_page(state, state.window.active_tab, address);
}

// On a tab with an answers target that is not an app, the keyboard goes to the page's question
// box; on other tabs it goes to the address field. The web view takes the focus before the script
// runs, because focusing an element does not by itself bring the keyboard to its view. A page
// without an element "q" simply keeps the focus.
void focus_question_or_address(ShellState& state) {
  Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  if (tab && tab->qev_target && !tab->qev_app) {
    if (tab->webview) tab->webview->focus();
    eval_in_tab(state.window.tabs, tab->id, "var q=document.getElementById('q');if(q)q.focus();");
    return;
  }
  focus_address_field(state);
}

// One press undoes one thing, in this order: the page's full screen, the find bar, the snap
// flyout. With a page in full screen and the find bar open, the first press leaves the find bar
// alone.
void escape(ShellState& state) {
  if (state.window.page_fullscreen_tab)
    exit_page_fullscreen(state);
  else if (state.window.find_open)
    close_find_bar(state);
  else if (state.window.snap_flyout)
    close_snap_flyout(state);
}

// clang-format off
constexpr Command kCommands[] = {
    {"newtab",        "new-tab",        [](ShellState& s) { open_new_tab(s, false); }},
    {"privatetab",    "private-tab",    [](ShellState& s) { open_new_tab(s, true); }},
    {"newwindow",     "new-window",     [](ShellState& s) { open_window_for_typed_address(s, false); }},
    {"privatewindow", "private-window", [](ShellState& s) { open_window_for_typed_address(s, true); }},
    {"closetab",      "close-tab",      [](ShellState& s) { close_tab(s, s.window.active_tab); }},
    {"reopentab",     "reopen-tab",     reopen_closed_tab},
    {"nexttab",       "",               [](ShellState& s) { select_tab_relative(s, +1); }},
    {"prevtab",       "",               [](ShellState& s) { select_tab_relative(s, -1); }},
    {"focusurl",      "",               focus_address_field},
    {"ask",           "",               focus_question_or_address},
    {"reload",        "",               reload_tab},
    {"back",          "",               [](ShellState& s) { go_back_forward(s, -1); }},
    {"forward",       "",               [](ShellState& s) { go_back_forward(s, +1); }},
    {"find",          "find",           show_find_bar},
    {"print",         "print",          print_tab},
    {"bookmark",      "",               toggle_bookmark},
    {"zoomin",        "zoom-in",        [](ShellState& s) { zoom_active_tab(s, +1); }},
    {"zoomout",       "zoom-out",       [](ShellState& s) { zoom_active_tab(s, -1); }},
    {"zoomreset",     "zoom-reset",     [](ShellState& s) { zoom_active_tab(s, 0); }},
    {"fullscreen",    "",               toggle_window_fullscreen},
    {"devconsole",    "devconsole",     toggle_dev_console},
    {"history",       "history",        [](ShellState& s) { show_about_in_active_tab(s, "about:history"); }},
    {"",              "bookmarks",      [](ShellState& s) { show_about_in_active_tab(s, "about:bookmarks"); }},
    {"downloads",     "downloads",      [](ShellState& s) { show_about_in_active_tab(s, "about:downloads"); }},
    {"settings",      "settings",       [](ShellState& s) { show_about_in_active_tab(s, "about:settings"); }},
    {"shortcuts",     "shortcuts",      [](ShellState& s) { show_about_in_active_tab(s, "about:shortcuts"); }},
    {"",              "about",          [](ShellState& s) { show_about_in_active_tab(s, "about:version"); }},
    {"",              "signin",         [](ShellState& s) { show_about_in_active_tab(s, "about:account"); }},
    {"",              "signout",        sign_out},
    {"",              "home",           [](ShellState& s) { open_qev_address(s, s.window.active_tab, kHomeSite); }},
    {"quit",          "quit",           request_quit},
    {"escape",        "",               escape},
};
// clang-format on

}  // namespace

// The span views a constant array with static lifetime, so callers may keep it.
std::span<const Command> command_table() {
  return kCommands;
}

// The braces pass an empty std::function, which the other overload tests to see whether anyone
// waits for the result. The table's "focusurl" row gets this overload through the type of its
// function pointer.
void focus_address_field(ShellState& state) {
  focus_address_field(state, {});
}

void focus_address_field(ShellState& state, std::function<void()> focused) {
  // Without a chrome view there is nothing to focus, and `focused` is not called.
  if (!state.window.chrome) return;
  // A page's full screen hides the address bar: the page lets go of the
  // screen first, or the keys typed next would go nowhere.
  if (state.window.page_fullscreen_tab) exit_page_fullscreen(state);
  // The chrome view needs the keyboard before its script focuses the field, or the field would be
  // focused in a view that receives no keys.
  give_chrome_the_keyboard(state.window);
  if (!focused) return call_chrome_hook(state, "__focusUrl");
  // The callback is moved into the completion handler, which may run after this function has
  // returned. The script's result is ignored, so `focused` runs after an error too.
  state.window.chrome->evaluate_script(chrome_hook_script("__focusUrl"), ScriptWorld::Page,
                                       [focused = std::move(focused)](const Result<std::string>&) { focused(); });
}

void run_command(ShellState& state, std::string_view name) {
  // Rows without a shortcut have an empty key name, so an empty name would otherwise run the first
  // of them, "bookmarks".
  if (name.empty()) return;
  trace_debug("velmorin_shell::commands", "command " + std::string(name));
  for (const Command& command : kCommands) {
    // The first match wins, so two rows must not share a key name.
    if (command.key_name == name) return command.run(state);
  }
  select_tab_by_number(state, name);
}

bool run_app_menu_command(ShellState& state, std::string_view menu_id) {
  // An empty id would match the first row without a menu item, which is "nexttab".
  if (menu_id.empty()) return false;
  trace_debug("velmorin_shell::commands", "menu " + std::string(menu_id));
  for (const Command& command : kCommands) {
    if (command.menu_id == menu_id) {
      // True means that a row had the id, not that the command changed anything.
      command.run(state);
      return true;
    }
  }
  return false;
}

}  // namespace velmorin
