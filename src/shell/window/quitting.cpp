#include "shell/window/quitting.h"

#include <fmt/format.h>

#include <memory>

#include "shell/core/shell_state.h"
#include "shell/privacy/blocker_wiring.h"
#include "shell/session/instance_file.h"
#include "shell/session/session.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

std::size_t open_tab_count(const ShellState& state) {
  std::size_t count = state.window.tabs.size();
  for (const BrowserWindow& window : state.windows) count += window.tabs.size();
  return count;
}

// Starts clearing the engine's data; the loop ends when it is done or when
// the limit has passed, whichever comes first.
void clear_site_data_then_quit(ShellState& state) {
  EventLoop& loop = state.platform->loop();
  auto ended = std::make_shared<bool>(false);
  auto end_once = [&loop, ended] {
    if (std::exchange(*ended, true)) return;
    loop.quit(0);
  };
  loop.post_after(kClearSiteDataAtQuitLimit, end_once);
  // A failure to clear is not the user's to act on while quitting.
  state.web_context->clear_browsing_data([end_once](Status) { end_once(); });
}

}  // namespace

void request_close_window(ShellState& state) {
  if (state.windows.empty()) {
    request_quit(state);
    return;
  }
  const std::size_t tabs = state.window.tabs.size();
  if (state.prefs.warn_on_close && tabs >= 2 &&
      !state.platform->ask_yes_no("Close window",
                                  fmt::format("Close this window? Its {} tabs will be closed.", tabs),
                                  state.window.native_window.get()))
    return;
  close_secondary_window(state);
}

void request_quit(ShellState& state) {
  const std::size_t tabs = open_tab_count(state);
  if (state.prefs.warn_on_close && tabs >= 2 &&
      !state.platform->ask_yes_no("Close Velmorin",
                                  fmt::format("Close Velmorin? Your {} open tabs will be closed.", tabs),
                                  state.window.native_window.get()))
    return;
  shutdown_browser(state);
}

void shutdown_browser(ShellState& state) {
  if (state.quitting) return;
  state.quitting = true;
  // Always written, changed or not, and before anything is cleared.
  (void)save_session_file(state.profile_dir, build_saved_tabs(state));

  const bool clear_site_data =
      state.prefs.clear_on_exit && state.prefs.clear_site_data_on_exit && state.web_context != nullptr;
  if (state.prefs.clear_on_exit && state.prefs.clear_history_on_exit) (void)clear_visits(state.storage);
  if (clear_site_data) clear_site_data_then_quit(state);
  if (state.instance_token) remove_instance_file(state.profile_dir, *state.instance_token);
  // No request of a page that is still loading is judged from here on.
  drop_blocker_engine(state);
  if (!clear_site_data) state.platform->loop().quit(0);
}

}  // namespace velmorin
