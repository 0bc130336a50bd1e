#include "pages/nav_history.h"

#include <algorithm>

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

namespace {

// The current entry when it names a web document's state.
NavEntry* current_document_entry(NavHistory& history) {
  if (history.index >= history.entries.size()) return nullptr;
  NavEntry& current = history.entries[history.index];
  return current.kind == NavEntryKind::Web && current.document != 0 ? &current : nullptr;
}

// The index `delta` steps from the current one, when it is in the list.
std::optional<std::size_t> index_at(const NavHistory& history, long long delta) {
  const long long target = static_cast<long long>(history.index) + delta;
  if (target < 0 || target >= static_cast<long long>(history.entries.size())) return std::nullopt;
  return static_cast<std::size_t>(target);
}

// The index `delta` steps from the current entry, when that entry and the
// current one are states of the same web document.
std::optional<std::size_t> same_document_index(const NavHistory& history, long long delta) {
  if (history.index >= history.entries.size()) return std::nullopt;
  const NavEntry& current = history.entries[history.index];
  const auto target = index_at(history, delta);
  if (current.kind != NavEntryKind::Web || current.document == 0 || !target) return std::nullopt;
  const NavEntry& entry = history.entries[*target];
  if (entry.kind != NavEntryKind::Web || entry.document != current.document) return std::nullopt;
  return target;
}

}  // namespace

void mark_new_document(NavHistory& history) {
  if (history.index >= history.entries.size()) return;
  history.entries[history.index].document = ++history.documents;
}

void push_same_document_entry(NavHistory& history, std::string url, bool user_action) {
  NavEntry* current = current_document_entry(history);
  if (!current) return;
  const std::uint64_t document = current->document;
  current->left_without_gesture = !user_action;
  history.entries.resize(history.index + 1);
  // The document's own oldest state makes room: the other documents' entries
  // are the user's way back out of it.
  const auto first = std::find_if(history.entries.begin(), history.entries.end(),
                                  [&](const NavEntry& entry) { return entry.document == document; });
  if (static_cast<std::size_t>(history.entries.end() - first) >= kMostPageStates)
    history.entries.erase(first);
  // Every push is a step of its own, the same address again too: the
  // engine's list has one for it, which Back must find in its place.
  history.entries.push_back(NavEntry{NavEntryKind::Web, std::move(url), document});
  history.index = history.entries.size() - 1;
}

void mark_left_without_gesture(NavHistory& history) {
  if (history.index >= history.entries.size()) return;
  history.entries[history.index].left_without_gesture = true;
}

void replace_current_address(NavHistory& history, std::string url) {
  if (NavEntry* current = current_document_entry(history)) current->text = std::move(url);
}

void step_within_document(NavHistory& history, int steps, std::string url) {
  if (const auto target = same_document_index(history, steps)) history.index = *target;
  replace_current_address(history, std::move(url));
}

std::optional<NavEntry> same_document_entry(const NavHistory& history, int delta) {
  if (delta == 0) return std::nullopt;
  const auto target = same_document_index(history, delta);
  if (!target) return std::nullopt;
  return history.entries[*target];
}

bool step_to_document_beside(NavHistory& history, int direction, const std::string& url) {
  if (history.index >= history.entries.size() || direction == 0) return false;
  // Past the current document's states, which the engine's step left.
  const long long way = direction < 0 ? -1 : 1;
  long long steps = way;
  while (same_document_index(history, steps)) steps += way;
  const auto edge = index_at(history, steps);
  if (!edge) return false;
  const NavEntry& beside = history.entries[*edge];
  if (beside.kind != NavEntryKind::Web || beside.text != url) return false;
  history.index = *edge;
  return true;
}

int user_steps(const NavHistory& history, int direction) {
  const int way = direction < 0 ? -1 : 1;
  int steps = 0;
  for (auto target = index_at(history, way); target; target = index_at(history, steps + way)) {
    steps += way;
    if (!history.entries[*target].left_without_gesture) break;
  }
  return steps;
}

std::optional<NavEntry> move_in_nav_history(NavHistory& history, int delta) {
  const auto target = static_cast<long long>(history.index) + delta;
  if (target < 0 || target >= static_cast<long long>(history.entries.size())) return std::nullopt;
  history.index = static_cast<std::size_t>(target);
  history.skip_next = true;
  return history.entries[history.index];
}

}  // namespace velmorin
