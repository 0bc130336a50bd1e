#include "pages/nav_history.h"

namespace velmorin {

void push_nav_entry(NavHistory& history, std::uint32_t kind, std::string_view text) {
  if (history.skip_next) {
    history.skip_next = false;
    return;
  }
  if (!history.entries.empty()) {
    const NavEntry& current = history.entries[history.index];
    if (current.kind == kind && current.text == text) return;
    history.entries.resize(history.index + 1);
  }
  history.entries.push_back(NavEntry{kind, std::string(text)});
  history.index = history.entries.size() - 1;
}

}  // namespace velmorin
