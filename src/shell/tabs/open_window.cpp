/*
 * Builds a further window and swaps it in as state.window, where the calls after the swap find it;
 * a failed build leaves the current window in place.
 */
#include "shell/tabs/open_window.h"

#include "shell/chrome/address_field_keys.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/windows.h"

namespace velmorin {

void open_browser_window(ShellState& state, bool private_window, const std::vector<std::string>& urls,
                         std::size_t active, std::optional<std::uint32_t> keys_from) {
  // A failed build still uses up its id, so the next attempt gets a new one.
  const std::uint32_t id = state.next_window_id++;
  auto built = build_main_window(*state.platform, state.proxy, *state.web_context, id, private_window);
  if (!built) {
    // No window to type into: the keys are the opener's again.
    if (keys_from) give_back_kept_keys(state, *keys_from);
    return;
  }
  // The current window moves into the list first, since the assignment below would otherwise
  // overwrite it.
  state.windows.push_back(std::move(state.window));
  state.window = std::move(*built);
  state.focused_window_id = id;
  apply_window_theme(state);
  if (!urls.empty()) {
    open_tabs_for_urls(state, urls, active);
  } else {
    create_content_webview(state, std::nullopt, false);
    state.window.keys_from_window = keys_from;
    give_keys_to_address_field(state);
  }
  ensure_shell_pages(state);
  state.window.native_window->focus();
}

}  // namespace velmorin
