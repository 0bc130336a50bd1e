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

}  // namespace

void give_page_the_keyboard_after_typed_address(ShellState& state, std::uint32_t tab) {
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
