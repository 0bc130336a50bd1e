/*
 * Appends a blocked address to its tab's list and trims that list from the front.
 */
#include "shell/chrome/blocked_popups.h"

#include "shell/core/shell_state.h"

namespace velmorin {

namespace {
constexpr std::size_t kKeptPopups = 5;
}  // namespace

void note_blocked_popup(ShellState& state, std::uint32_t tab_id, const std::string& url) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  tab->blocked_popups.push_back(url);
  // With a sixth address the size is 6, so the range from begin to end − 5 erases just the oldest
  // one.
  if (tab->blocked_popups.size() > kKeptPopups)
    tab->blocked_popups.erase(tab->blocked_popups.begin(),
                              tab->blocked_popups.end() - static_cast<std::ptrdiff_t>(kKeptPopups));
}

}  // namespace velmorin
