/*
 * Carries out what the chrome page and the console panel ask for. A posted text is parsed into a
 * record first, text that does not parse is dropped without a reply, and a visitor then hands the
 * record to the tab, window, menu or command code that does the work. Most handlers are a single
 * call; the longer ones depend on the order of their steps or on a value read before the call.
 * Answers to the chrome page, such as a completion or the theme, go back through named hooks
 * called on it.
 */
#include "shell/chrome/chrome_messages.h"

#include <utility>

#include "base/escape.h"
#include "base/overloaded.h"
#include "base/unicode.h"
#include "pages/url_schemes.h"
#include "shell/chrome/address_field_keys.h"
#include "shell/chrome/address_suggestions.h"
#include "shell/chrome/commands.h"
#include "shell/chrome/context_menus.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/external_links.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/new_tab_start.h"
#include "shell/tabs/page_tools.h"
#include "shell/tabs/site_info.h"
#include "shell/tabs/tab_operations.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/frame_state.h"
#include "shell/window/page_keyboard.h"
#include "shell/window/window_layout.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

// A link or file dropped on the chrome. The text is the address as dropped,
// its spelling kept; only its scheme is compared without regard to case.
void open_dropped_item(ShellState& state, const std::string& text) {
  const std::string lower = ascii_lower(text);
  if (lower.starts_with("https://") || lower.starts_with("http://") || lower.starts_with("qev://")) {
    create_content_webview(state, text, false);
    return;
  }
  if (lower.starts_with("file:")) {
    open_url_in_fresh_tab(state, text, false);
    return;
  }
  // Whatever is left is acted on only when its scheme is classed as external or blocked; any other
  // dropped text does nothing.
  if (is_external_or_blocked(classify_url_scheme(text)))
    handle_external_link(state, state.window.active_tab, text);
}

void offer_completion(ShellState& state, const std::string& typed) {
  const auto completion = suggest_for_address(state, typed);
  if (!completion) return;
  // The typed text goes back along with the completion, so the page is told which input the answer
  // belongs to. Without a completion the hook is not called.
  call_chrome_hook(state, "__autofill", typed, *completion);
}

}  // namespace

// Runs when the chrome page reports ready and can be run again at any time, since each step just
// sets the current value. It works on the current window and its tabs only.
void apply_theme(ShellState& state) {
  apply_window_theme(state);
  // The theme is the chrome's and the shell's own pages'; web pages are left alone.
  call_chrome_hook(state, "__setTheme", chrome_theme_name(state));
  // Quoting turns the theme name into a complete JavaScript string literal, so the script needs no
  // quotes of its own around it. It is built once and reused for every tab.
  const std::string page_script =
      "document.documentElement.dataset.theme=" + quote_js_string(page_theme_name(state.prefs.theme)) + ";";
  for (Tab& tab : state.window.tabs) {
    // The isolated world: a page the shell did not write cannot answer for the DOM there.
    if (tab.webview && tab.ready && shows_shell_written_page(tab))
      tab.webview->evaluate_script(page_script, ScriptWorld::Shell);
  }
}

// Takes the record by value, so the handlers get references to a copy that lives until the call
// ends. The visitor must accept every alternative of ChromeMessage: a record type added to the
// variant without a handler here does not compile.
void act_on_chrome_message(ShellState& state, ChromeMessage message) {
  using namespace chrome_message;
  BrowserWindow& window = state.window;
  std::visit(Overloaded{
                 [&](Ready&) {
                   // The flag is set first so that the calls below already see the page as ready.
                   // The kept keys come last, after the theme and the state have been sent.
                   window.chrome_ready = true;
                   apply_theme(state);
                   refresh_chrome_state(state);
                   chrome_ready_for_kept_keys(state);
                 },
                 [&](WindowMessage& m) { handle_window_message(state, m.rest, WindowMessageSource::Chrome); },
                 [&](Navigate& m) {
                   // The id is read once, so the navigation and the keyboard handover name the
                   // same tab even if the active tab changes in between.
                   const std::uint32_t active = window.active_tab;
                   navigate_tab(state, active, m.text);
                   give_page_the_keyboard_after_typed_address(state, active);
                 },
                 [&](TabMenu& m) { show_tab_menu(state, m.tab, m.position); },
                 [&](MuteTab& m) { set_tab_muted(state, m.tab); },
                 [&](Dropped& m) { open_dropped_item(state, m.address); },
                 [&](SiteInfo& m) { toggle_site_info_panel(state, m.left); },
                 [&](PopupsMenu& m) { show_popups_menu(state, m.position); },
                 [&](Suggest& m) { offer_completion(state, m.text); },
                 [&](Find& m) { find_in_page(state, m.text, false, true); },
                 [&](Key& m) { run_command(state, m.name); },
                 [&](SelectTab& m) { select_tab(state, m.tab); },
                 [&](CloseTab& m) { close_tab(state, m.tab); },
                 [&](MoveTab& m) { move_tab(state, m.tab, m.index); },
                 [&](AppMenu& m) { show_app_menu(state, m.position); },
                 [&](Reload&) { reload_tab(state); },
                 [&](NewTab&) { run_command(state, "newtab"); },
                 [&](Account&) { show_about_page(state, window.active_tab, "about:account"); },
                 [&](GoBackForward& m) { go_back_forward(state, m.delta); },
                 [&](ToggleBookmark&) { toggle_bookmark(state); },
                 [&](FindAgain& m) {
                   // Repeats the window's stored query, since the message carries only a
                   // direction. The copy keeps the text stable should the search write to
                   // find_text, and the direction is inverted because the argument means
                   // backwards: find-prev has forward false and passes true.
                   const std::string query = window.find_text;
                   find_in_page(state, query, !m.forward, false);
                 },
                 [&](FindClose&) { close_find_bar(state); },
                 [&](ZoomReset&) { zoom_active_tab(state, 0); },
                 [&](Drawn& m) { chrome_drew_held_tab(state, m.token); },
                 [&](Shown& m) { start_held_tab(state, m.token); },
                 [&](AddressFocused&) { release_kept_keys(state); },
                 [&](NewTabArea& m) {
                   // Stored before the layout is computed and applied, so both work from the new
                   // value. A message without an area clears the old one.
                   window.new_tab_area = m.area;
                   apply_new_tab_area(window, compute_window_layout(layout_input_of(window)));
                 },
             },
             message);
}

void handle_chrome_message(ShellState& state, const std::string& body) {
  // The record is moved out of the optional, which is not used afterwards.
  if (auto message = parse_chrome_message(body)) act_on_chrome_message(state, std::move(*message));
}

void handle_console_panel_message(ShellState& state, const std::string& body) {
  // The record stays in this local while the visitor runs, so the handlers can take references
  // into it.
  auto message = parse_console_panel_message(body);
  if (!message) return;
  std::visit(Overloaded{
                 [&](console_message::Evaluate& m) { run_console_code_in_tab(state, m.code); },
                 [&](console_message::Ready&) { console_panel_ready(state); },
                 [&](chrome_message::Key& m) { run_command(state, m.name); },
                 [&](chrome_message::WindowMessage& m) {
                   // Window messages share one handler with the chrome page's; the source argument
                   // is what tells the two senders apart.
                   handle_window_message(state, m.rest, WindowMessageSource::ConsolePanel);
                 },
             },
             *message);
}

}  // namespace velmorin
