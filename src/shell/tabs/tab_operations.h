#pragma once
// What changes a window's tabs, their order and their switches: selecting,
// closing (and remembering what was closed), moving, pinning, muting,
// duplicating, opening addresses in new tabs, printing. Every operation finds
// its tab by id in the current window; an id that names no tab changes nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/tabs/tabs.h"

namespace velmorin {

struct ShellState;

// The keyboard focus into the tab's page, when it has one.
void focus_tab(ShellState& state, std::uint32_t tab_id);
// activate_tab, then the keyboard focus into the tab's page.
void select_tab(ShellState& state, std::uint32_t tab_id);
// Selects the tab `delta` places to the right (negative: left), wrapping round.
void select_tab_relative(ShellState& state, std::int32_t delta);

// Closes a tab: its address joins the recently closed ones (not for private
// tabs, the sign-in tab, empty addresses or the new-tab page), its neighbour
// takes over when it was active, a further window without tabs closes, and the
// last tab of the last window quits the browser.
void close_tab(ShellState& state, std::uint32_t tab_id);

// Moves a tab to a position, kept inside the pinned block when pinned and
// after it when not.
void move_tab(ShellState& state, std::uint32_t tab_id, std::size_t index);
// Flips `pinned`; the tab goes to the end of the pinned block, or becomes the
// first unpinned tab.
void toggle_tab_pinned(ShellState& state, std::uint32_t tab_id);
// Flips `muted` and applies it to the page.
void set_tab_muted(ShellState& state, std::uint32_t tab_id);
// A copy of the tab's address in a new tab right after it.
void duplicate_tab(ShellState& state, std::uint32_t tab_id);

// A new active tab that loads the address as it stands, with an empty
// back/forward list.
CreatedTab open_url_in_fresh_tab(ShellState& state, const std::string& url, bool force_private);

// How an address that a page wants in a new window is opened.
struct OpenedUrlClass {
  enum Kind { OpenAsAddress, OpenDirect, OpenLocalFile, OpenElsewhere, DoNotOpen } kind = DoNotOpen;
  std::string url;  // trimmed, in its own letter case; empty for DoNotOpen
};
OpenedUrlClass classify_opened_url(std::string_view url);

// Opens an address a page asked to open in a new window (or a blocked pop-up
// the user chose) right after the opener tab; other schemes go to the
// external-link question, and file: addresses open only from a file page.
void open_url_in_new_tab(ShellState& state, std::uint32_t opener_id, const std::string& url);

// Asks the active tab's page to print.
void print_tab(ShellState& state);

}  // namespace velmorin
