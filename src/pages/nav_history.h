#pragma once
// A tab's own back/forward list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

// Kinds: 0 answers page, 1 web page, 2 internal page, 3 text that is not an address.
enum NavEntryKind : std::uint32_t { NavAnswers = 0, NavWeb = 1, NavInternal = 2, NavNotAnAddress = 3 };

struct NavEntry {
  std::uint32_t kind = NavWeb;
  std::string text;
  friend bool operator==(const NavEntry&, const NavEntry&) = default;
};

struct NavHistory {
  std::vector<NavEntry> entries;
  std::size_t index = 0;   // the current entry; 0 when empty
  bool skip_next = false;  // swallow the next push (back/forward reloads an entry)
};

// Adds an entry after the current one, dropping the forward entries; a repeat
// of the current entry adds nothing, and a pending skip only clears the flag.
void push_nav_entry(NavHistory& history, std::uint32_t kind, std::string_view text);

}  // namespace velmorin
