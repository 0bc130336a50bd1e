#pragma once
// Moving a tab to its next page on the shell's side.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

struct ShellState;

// Address-bar navigation: a product link goes to the account page; other
// text is classified and the tab shows an internal page or an answers site,
// loads an address, probes a host name for answers first, asks a site a
// question, looks an answers name up, searches the web, or shows what to do
// with text that is no address.
void navigate_tab(ShellState& state, std::uint32_t tab_id, const std::string& text);

// Loads an address into a tab unclassified (without its tracking parameters
// when that setting is on): a fresh serial, the answers and stop state
// cleared, the note kept for when the page has loaded.
void navigate_tab_to(ShellState& state, std::uint32_t tab_id, const std::string& url,
                     std::optional<std::string> note);

// The tab's page process stopped answering at the view's load `generation`:
// when the tab waits for a load the user asked for, which that process holds
// up, the process is ended and the load started again, once. The page and
// whatever else that process runs go with it.
void restart_load_held_by_page(ShellState& state, std::uint32_t tab_id, std::uint64_t generation);

// Walks the active tab's own back/forward list: −1 back, +1 forward. The
// engine's history is never used.
void go_back_forward(ShellState& state, int delta);

// Reloads the active tab: a conversation asks afresh, an internal page is
// rendered anew, a page the shell wrote classifies its text again, and a web
// page reloads.
void reload_tab(ShellState& state);
// The same for one tab of the current window.
void reload_tab(ShellState& state, std::uint32_t tab_id);

// Records a visit unless the tab is private; a store failure is ignored.
void record_tab_visit(ShellState& state, std::uint32_t tab_id, const std::string& url,
                      const std::string& title);

// The address of a site action a shell page offers for the document on
// screen ("https": the secure version of a plain page; "web": the web site
// of an answers site).
struct Tab;
std::optional<std::string> build_site_action_url(std::string_view kind, const Tab& tab);

}  // namespace velmorin
