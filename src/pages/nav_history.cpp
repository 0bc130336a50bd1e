#include "pages/nav_history.h"

namespace velmorin {

void push_nav_entry(NavHistory& history, NavEntry entry) {
  if (history.skip_next) {
    history.skip_next = false;
    return;
  }
  // The index is only trusted while it names an entry.
  if (history.index < history.entries.size()) {
    if (history.entries[history.index] == entry) return;
    history.entries.resize(history.index + 1);
  }
  history.entries.push_back(std::move(entry));
  history.index = history.entries.size() - 1;
}

std::optional<NavEntry> move_in_nav_history(NavHistory& history, int delta) {
  const auto target = static_cast<long long>(history.index) + delta;
  if (target < 0 || target >= static_cast<long long>(history.entries.size())) return std::nullopt;
  history.index = static_cast<std::size_t>(target);
  history.skip_next = true;
  return history.entries[history.index];
}

}  // namespace velmorin
