#include "shell/chrome/address_field_keys.h"

#include <chrono>
#include <utility>

#include "shell/chrome/commands.h"
#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {
namespace {

// A chrome page that has not come by then is not coming: the keys go on into
// the chrome all the same, so that the window's shortcuts work again. A busy
// machine's chrome page can take well over ten seconds, and keys handed on
// before it has come are lost.
constexpr std::chrono::seconds kKeptKeysLimit{60};

user_event::ChromeMessage address_focused(std::uint32_t window_id) {
  return {"address-focused", window_id};
}

}  // namespace

void give_keys_to_address_field(ShellState& state) {
  BrowserWindow& window = state.window;
  if (window.chrome_ready) {
    focus_address_field(state);
    return;
  }
  window.focus_address_when_ready = true;
  if (!window.native_window) return;
  window.native_window->hold_keys();
  // The chrome, not a page, takes whatever the window hands on.
  if (window.chrome) window.chrome->focus();
  if (state.platform)
    state.platform->loop().post_after(kKeptKeysLimit, [proxy = state.proxy, window_id = window.id] {
      (void)proxy.post(address_focused(window_id));
    });
}

void chrome_ready_for_kept_keys(ShellState& state) {
  BrowserWindow& window = state.window;
  if (!std::exchange(window.focus_address_when_ready, false) || !window.chrome) return;
  // Once the field has the focus, the keys go on.
  focus_address_field(state,
                      [proxy = state.proxy, window_id = window.id] { (void)proxy.post(address_focused(window_id)); });
}

void release_kept_keys(ShellState& state) {
  if (state.window.native_window) state.window.native_window->release_keys();
}

}  // namespace velmorin
