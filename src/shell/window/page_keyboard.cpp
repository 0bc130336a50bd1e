#include "shell/window/page_keyboard.h"

#include <utility>

#include "shell/core/shell_state.h"
#include "shell/tabs/tab_operations.h"

namespace velmorin {
namespace {

// Whether a field of the chrome (the address, the find bar's) has the focus.
constexpr char kFieldHasKeysScript[] =
    "(function(){var e=document.activeElement;"
    "return !!e&&(e.isContentEditable||/^(INPUT|TEXTAREA|SELECT)$/.test(e.tagName))})()";

// The tab's page takes the keyboard once the chrome says none of its fields
// has it (see take_chrome_keyboard_answer).
void give_page_the_keyboard_unless_a_field_has_it(ShellState& state, std::uint32_t tab) {
  BrowserWindow& window = state.window;
  if (!window.chrome) return focus_tab(state, tab);
  const std::uint64_t ask = ++window.page_keyboard_asks;
  window.page_keyboard_wait = BrowserWindow::PageKeyboardWait{tab, ask, window.chrome->latest_click()};
  // A chrome that cannot answer leaves the page the keyboard, as it always had it.
  window.chrome->evaluate_script(
      kFieldHasKeysScript, ScriptWorld::Page,
      [proxy = state.proxy, window_id = window.id, ask](Result<std::string> answer) {
        (void)proxy.post(user_event::ChromeKeyboardAnswer{window_id, ask, answer && *answer == "true"});
      });
}

// What is typed from now on waits in the window for the tab's document,
// which takes it once it is in; the view's blank start would drop it. Not
// while the window holds keys already: they are for somewhere else first.
void hold_keys_for_new_tab(ShellState& state, std::uint32_t tab) {
  BrowserWindow& window = state.window;
  if (!state.platform || !window.native_window || window.native_window->holds_keys()) return;
  window.native_window->hold_keys();
  window.keys_wait_for_tab = tab;
  const std::uint64_t wait = ++window.new_tab_key_waits;
  state.platform->loop().post_after(state.tables.new_tab_keys_limit,
                                    [proxy = state.proxy, window_id = window.id, wait] {
                                      (void)proxy.post(user_event::NewTabKeysDue{window_id, wait});
                                    });
}

void release_keys_held_for_new_tab(BrowserWindow& window) {
  if (!window.keys_wait_for_tab) return;
  window.keys_wait_for_tab.reset();
  // The address field took over the hold meanwhile: it hands the keys on.
  if (window.keys_kept_for_field || !window.native_window) return;
  window.native_window->release_keys();
}

}  // namespace

void give_page_the_keyboard_after_typed_address(ShellState& state, std::uint32_t tab) {
  give_page_the_keyboard_unless_a_field_has_it(state, tab);
}

bool chrome_has_the_keyboard(const BrowserWindow& window) {
  return window.chrome && window.chrome->has_focus();
}

void give_new_tab_the_keyboard(ShellState& state, std::uint32_t tab, bool chrome_had_keyboard) {
  // The chrome's field stays the focused element of its document when the
  // keyboard leaves the chrome: only a chrome that had the keyboard is asked.
  if (chrome_had_keyboard) return give_page_the_keyboard_unless_a_field_has_it(state, tab);
  focus_tab(state, tab);
  hold_keys_for_new_tab(state, tab);
}

void new_tab_load_settled(ShellState& state, std::uint32_t tab) {
  if (state.window.keys_wait_for_tab == tab) release_keys_held_for_new_tab(state.window);
}

void tab_leaves_front(BrowserWindow& window, std::uint32_t tab) {
  if (window.keys_wait_for_tab == tab) release_keys_held_for_new_tab(window);
}

void new_tab_keys_due(ShellState& state, const user_event::NewTabKeysDue& due) {
  if (due.wait == state.window.new_tab_key_waits) release_keys_held_for_new_tab(state.window);
}

void take_chrome_keyboard_answer(ShellState& state, const user_event::ChromeKeyboardAnswer& answer) {
  BrowserWindow& window = state.window;
  if (!window.page_keyboard_wait || window.page_keyboard_wait->ask != answer.ask) return;
  const auto wait = *std::exchange(window.page_keyboard_wait, std::nullopt);
  const bool clicked_into_chrome = window.chrome && window.chrome->latest_click() != wait.chrome_click;
  // Another tab in front has had its page given the keyboard already.
  if (answer.field_has_keys || clicked_into_chrome || window.active_tab != wait.tab) return;
  focus_tab(state, wait.tab);
}

void give_chrome_the_keyboard(BrowserWindow& window) {
  window.page_keyboard_wait.reset();
  if (window.chrome) window.chrome->focus();
}

}  // namespace velmorin
