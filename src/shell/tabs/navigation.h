#pragma once
// Moving a tab to its next page on the shell's side.

#include <cstdint>
#include <optional>
#include <string>

namespace velmorin {

struct ShellState;

// Address-bar navigation: the text is classified and the tab shows an
// internal page, loads an address, or shows what to do with other text.
// TODO(tab navigation): answers sites, bare hosts, questions, names, searches
// and product links join once their subsystems exist.
void navigate_tab(ShellState& state, std::uint32_t tab_id, const std::string& text);

// Loads an address into a tab unclassified: a fresh serial, the answers and
// stop state cleared, the note kept for when the page has loaded.
void navigate_tab_to(ShellState& state, std::uint32_t tab_id, const std::string& url,
                     std::optional<std::string> note);

}  // namespace velmorin
