/*
 * Carries a changed setting into the running shell. When set_pref returns false, nothing is saved
 * or applied; otherwise the key picks one branch, and per-window effects run with each window in
 * turn swapped into state.window.
 */
#include "shell/chrome/pref_changes.h"

#include <utility>

#include "profile/prefs.h"
#include "shell/chrome/chrome_messages.h"
#include "shell/core/shell_state.h"
#include "shell/privacy/blocker_wiring.h"
#include "shell/privacy/https_only_wiring.h"

namespace velmorin {

namespace {

// Runs `act` with each window in turn as the current one; the current window
// is current again afterwards.
template <class Act>
void for_each_window(ShellState& state, Act act) {
  act(state);
  for (BrowserWindow& other : state.windows) {
    // The acts work on state.window, so a listed window takes that place for its turn. An act must
    // not add or remove entries of state.windows while this loop walks them.
    std::swap(state.window, other);
    act(state);
    std::swap(state.window, other);
  }
}

}  // namespace

void apply_pref_change(ShellState& state, std::string_view key, std::string_view value) {
  // Read before set_pref overwrites it. With trackers on and ads off, switching ads on goes from
  // true to true: no tab is attached again, only the lists are refreshed.
  const bool was_blocking = state.prefs.block_trackers || state.prefs.block_ads;
  if (!set_pref(state.prefs, key, value)) return;
  save_prefs(state.prefs);
  if (key == "theme") {
    for_each_window(state, [](ShellState& s) { apply_theme(s); });
  } else if (key == "block_trackers" || key == "block_ads") {
    const bool blocking = state.prefs.block_trackers || state.prefs.block_ads;
    if (was_blocking && !blocking) {
      drop_blocker_engine(state);
      return;
    }
    if (!blocking) return;
    if (!was_blocking) {
      for_each_window(state, [](ShellState& s) {
        for (Tab& tab : s.window.tabs)
          if (tab.webview) attach_tracker_blocker(*tab.webview);
      });
    }
    apply_shell_blocker_lists(state);
    start_shell_blocker_list_update(state);
  } else if (key == "https_only") {
    if (state.https_only) state.https_only->enabled = state.prefs.https_only;
    share_https_only_with_pages(state);
  } else if (key == "tracker_list_updates") {
    start_shell_blocker_list_update(state);
  }
}

}  // namespace velmorin
