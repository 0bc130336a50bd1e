#include "shell/session/session.h"

#include <algorithm>

#include "shell/core/shell_state.h"

namespace velmorin {

namespace {

bool keeps_tab(const ShellState& state, const Tab& tab) {
  return !tab.is_private && !tab.url.empty() && tab.url != "about:newtab" &&
         !(state.sign_in_tab && *state.sign_in_tab == tab.id);
}

// The window's record, or the empty record when it keeps no tab.
SavedTabs saved_window(const ShellState& state, const BrowserWindow& window) {
  SavedTabs record;
  bool leading_pins = true;
  for (const Tab& tab : window.tabs) {
    if (!keeps_tab(state, tab)) continue;
    if (tab.id == window.active_tab) record.active = record.urls.size();
    leading_pins = leading_pins && tab.pinned;
    if (leading_pins) ++record.pinned;
    record.urls.push_back(tab.url);
  }
  return record;
}

}  // namespace

SavedTabs build_saved_tabs(const ShellState& state) {
  std::vector<const BrowserWindow*> windows;
  if (!state.window.is_private) windows.push_back(&state.window);
  for (const BrowserWindow& window : state.windows)
    if (!window.is_private) windows.push_back(&window);
  std::stable_sort(windows.begin(), windows.end(),
                   [](const BrowserWindow* a, const BrowserWindow* b) { return a->id < b->id; });

  SavedTabs outermost;
  bool first = true;
  for (const BrowserWindow* window : windows) {
    SavedTabs record = saved_window(state, *window);
    if (record.urls.empty()) continue;
    if (first) {
      outermost = std::move(record);
      first = false;
    } else {
      outermost.more.push_back(std::move(record));
    }
  }
  return outermost;
}

void save_session_if_changed(ShellState& state) {
  if (state.tables.restoring_session) return;
  const SavedTabs record = build_saved_tabs(state);
  std::string text;
  text.reserve(128);
  serialize_saved_tabs(record, text);
  if (!update_saved_session_text(state.tables, std::move(text))) return;
  // A failed write is not retried until the session changes again.
  (void)save_session_file(state.profile_dir, record);
}

}  // namespace velmorin
