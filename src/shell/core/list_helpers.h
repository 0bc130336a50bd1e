#pragma once
// Small list builders shared by the session file, the synced tabs, re-theming
// every window and the sign-in redirect. None changes its input.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorin {

struct BrowserWindow;
struct ShellState;
struct Tab;

// The current window's id first (when there is one), then the others in list order.
std::vector<std::uint32_t> collect_window_ids(const BrowserWindow* current,
                                              const std::vector<BrowserWindow>& windows);
// The windows that are not private: the current one first, then the list's.
std::vector<const BrowserWindow*> collect_public_windows(const BrowserWindow* current,
                                                         const std::vector<BrowserWindow>& windows);

// The tabs worth keeping in a session: not private, not the sign-in tab, not
// empty, not exactly "about:newtab".
std::vector<const Tab*> collect_session_tabs(const std::vector<Tab>& tabs, const ShellState& state);
std::vector<std::string> collect_tab_urls(const std::vector<const Tab*>& tabs);
std::vector<std::string> collect_sync_tab_urls(const std::vector<Tab>& tabs, const ShellState& state);

// The addresses of a closing window worth reopening: tabs that are not
// private, not empty and not exactly "about:newtab", in tab order.
std::vector<std::string> collect_window_tab_urls_for_reopen(const std::vector<Tab>& tabs);

// The next (name, value) of a query string, each decoded; `rest` moves past it.
// Empty pieces are skipped; none at the end.
std::optional<std::pair<std::string, std::string>> next_decoded_query_pair(std::string_view& rest);

// Walks a JSON object's members in key order and gives copies of those the
// sync round keeps: present in `kept_keys`, or absent from `base`, or with a
// value there that differs. `position` is the walk's cursor (start at 0).
std::optional<std::pair<std::string, nlohmann::json>> next_kept_sync_entry(const nlohmann::json& map,
                                                                           const nlohmann::json& kept_keys,
                                                                           const nlohmann::json& base,
                                                                           std::size_t& position);

}  // namespace velmorin
