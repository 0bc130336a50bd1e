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

void push_same_document_entry(NavHistory& history, std::string url) {
  const NavEntry* current = current_document_entry(history);
  if (!current) return;
  // Every push is a step of its own, the same address again too: the
  // engine's list has one for it, which Back must find in its place.
  NavEntry entry{NavEntryKind::Web, std::move(url), current->document};
  history.entries.resize(history.index + 1);
  if (history.entries.size() >= kMostPageStates)
    history.entries.erase(
        history.entries.begin(),
        history.entries.begin() + static_cast<std::ptrdiff_t>(history.entries.size() - kMostPageStates + 1));
  history.entries.push_back(std::move(entry));
  history.index = history.entries.size() - 1;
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

std::optional<NavEntry> move_in_nav_history(NavHistory& history, int delta) {
  const auto target = static_cast<long long>(history.index) + delta;
  if (target < 0 || target >= static_cast<long long>(history.entries.size())) return std::nullopt;
  history.index = static_cast<std::size_t>(target);
  history.skip_next = true;
  return history.entries[history.index];
}

}  // namespace velmorin
