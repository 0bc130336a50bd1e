#include "shell/session/session.h"

#include <algorithm>

#include "shell/core/list_helpers.h"
#include "shell/core/shell_state.h"

namespace velmorin {

namespace {

// The window's record; empty urls when it keeps no tab.
SavedTabs saved_window(const ShellState& state, const BrowserWindow& window) {
  const std::vector<const Tab*> kept = collect_session_tabs(window.tabs, state);
  SavedTabs record;
  record.urls = collect_tab_urls(kept);
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (kept[i]->id == window.active_tab) record.active = i;
  while (record.pinned < kept.size() && kept[record.pinned]->pinned) ++record.pinned;
  return record;
}

}  // namespace

SavedTabs build_saved_tabs(const ShellState& state) {
  std::vector<const BrowserWindow*> windows = collect_public_windows(&state.window, state.windows);
  // Window ids grow as windows open: this is the order of opening.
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
