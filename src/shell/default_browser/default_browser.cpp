/*
 * Answers the settings row's messages and draws the row, keeping what it remembers of a press in
 * state.default_browser. A check reads the desktop's files afresh and turns the result into a
 * script for the row. A make starts the hand-off first and only then records the time of the
 * press, which later checks use to tell whether the wait is still on. The hand-off's callback
 * leaves a failure in the same struct, where the next check finds it and ends the wait.
 */
#include "shell/default_browser/default_browser.h"

#include "shell/core/shell_state.h"
#include "shell/default_browser/default_browser_handoff.h"

namespace velmorin {

namespace {

constexpr char kNotRegistered[] = "this copy isn't registered with your desktop.";
constexpr char kNoWayToAsk[] = "your desktop has no default-applications settings and no xdg-settings.";
constexpr char kSettingsFailed[] = "your desktop's settings couldn't be opened.";
constexpr char kXdgSettingsFailed[] = "xdg-settings couldn't make the change.";

}  // namespace

DefaultBrowserStatus default_browser_state(ShellState& state) {
  DefaultBrowserCheck& check = state.default_browser;
  const DefaultBrowserState current = query_default_browser_status(check.dirs);
  // Cleared in the stored check and not just in the answer, so a wait that has ended does not come
  // back when the state changes again.
  if (current == DefaultBrowserState::Default || check.last_handoff_error) check.pending_since = 0;
  return default_browser_status_for(current, check);
}

std::string render_default_browser_row(const ShellState& state) {
  const DefaultBrowserCheck& check = state.default_browser;
  return render_default_browser_row_html(
      default_browser_status_for(query_default_browser_status(check.dirs), check));
}

std::optional<std::string> open_default_apps_settings(ShellState& state) {
  DefaultBrowserCheck& check = state.default_browser;
  if (!desktop_file_installed(check.dirs, kBrowserDesktopId)) return kNotRegistered;
  auto command =
      default_browser_handoff_command(check.dirs.current_desktops, check.program_path, kBrowserDesktopId);
  if (!command) return kNoWayToAsk;
  // An error left from an earlier press would make the next check end this new wait at once.
  check.last_handoff_error.reset();
  check.handoff = command->kind;
  // Only the latest press may report a failure: an older ask that ends late
  // says nothing about the newer one.
  const std::uint64_t serial = ++check.handoff_serial;
  const char* failure =
      command->kind == DefaultBrowserHandoff::Settings ? kSettingsFailed : kXdgSettingsFailed;
  // The callback holds state by reference, so state must still exist when the program ends.
  state.platform->run_program(command->argv, [&state, serial, failure](Status ended) {
    DefaultBrowserCheck& check = state.default_browser;
    if (!ended && serial == check.handoff_serial) check.last_handoff_error = failure;
  });
  return std::nullopt;
}

std::optional<std::string> make_default_browser(ShellState& state, std::string_view argument) {
  if (argument == "check") return push_default_browser_state(default_browser_state(state));
  if (argument != "make") return std::nullopt;
  DefaultBrowserCheck& check = state.default_browser;
  if (auto reason = open_default_apps_settings(state)) {
    // Without a recorded wait the answer's poll flag is false, which stops the row's timer.
    check.pending_since = 0;
    const DefaultBrowserState current = query_default_browser_status(check.dirs);
    return push_default_browser_state(
        default_browser_status_text(current, default_browser_failure_hint(*reason), check));
  }
  // Zero means no wait, so a clock before the epoch, say -5, records none.
  check.pending_since = std::max<std::int64_t>(check.now(), 0);
  return push_default_browser_state(default_browser_state(state));
}

}  // namespace velmorin
