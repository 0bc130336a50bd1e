#include "shell/main/startup_tabs.h"

#include <algorithm>

#include "pages/version_info.h"
#include "shell/account/account_link.h"
#include "shell/core/shell_state.h"
#include "shell/main/launch_options.h"
#include "shell/session/session_file.h"
#include "shell/tabs/open_window.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

namespace {

void pin_leading_tabs(ShellState& state, std::uint64_t pinned) {
  std::vector<Tab>& tabs = state.window.tabs;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(pinned, tabs.size()));
  for (std::size_t i = 0; i < count; ++i) tabs[i].pinned = true;
  push_tab_strip(state);
}

// Opens the saved windows; false when there was nothing to open.
bool restore_saved_windows(ShellState& state, const SavedTabs& saved) {
  if (saved.urls.empty()) return false;
  open_tabs_for_urls(state, saved.urls, static_cast<std::size_t>(saved.active));
  pin_leading_tabs(state, saved.pinned);
  for (const SavedTabs& window : saved.more) {
    if (window.urls.empty()) continue;
    open_browser_window(state, false, window.urls, static_cast<std::size_t>(window.active));
    pin_leading_tabs(state, window.pinned);
  }
  return true;
}

}  // namespace

void open_startup_tabs(ShellState& state, const std::vector<std::string>& start_urls) {
  auto [links, addresses] = split_pairing_links(start_urls);
  bool opened = false;
  if (!addresses.empty()) {
    // Each address opens in a tab that becomes the active one, so the last ends active.
    open_tabs_for_urls(state, addresses, addresses.size() - 1);
    opened = true;
  } else {
    // Read even when restoring is off, so that a broken file is set aside
    // before the first save replaces it.
    const SavedTabs saved = load_session_file(state.profile_dir);
    opened = state.prefs.restore_session && restore_saved_windows(state, saved);
  }
  // Nothing asked for and nothing to restore: the product's own site.
  if (!opened) create_content_webview(state, "qev://" + std::string(kProductHost), false);
  for (const std::string& link : links) open_account_page_with_link(state, link);
}

}  // namespace velmorin
