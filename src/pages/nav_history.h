#pragma once
// A tab's own back/forward list. It is kept apart from the web engine's
// history because internal pages, answers pages and typed text that was not
// an address are steps of it too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorin {

enum class NavEntryKind : std::uint32_t {
  Qev = 0,           // an answers page; the text is its target
  Web = 1,           // a web page; the text is its URL
  About = 2,         // an internal page; the text is its canonical about: address
  NotAnAddress = 3,  // typed text that was not an address; the text as typed
};

struct NavEntry {
  NavEntryKind kind = NavEntryKind::Web;
  std::string text;  // what the entry opens again
  friend bool operator==(const NavEntry&, const NavEntry&) = default;
};

struct NavHistory {
  std::vector<NavEntry> entries;  // oldest first
  std::size_t index = 0;          // the current entry; 0 while the list is empty
  bool skip_next = false;         // swallow the next push: the page a move opens is already listed
};

// Records an entry after the current one and makes it current, dropping the
// forward entries. A repeat of the current entry (same kind, same bytes) adds
// nothing, and a pending skip swallows the entry and clears itself.
void push_nav_entry(NavHistory& history, NavEntry entry);

// Back (-1) or forward (+1): makes the entry `delta` steps from the current
// one current, sets `skip_next` and gives that entry for the caller to open.
// Outside the list nothing changes and there is none.
std::optional<NavEntry> move_in_nav_history(NavHistory& history, int delta);

}  // namespace velmorin
