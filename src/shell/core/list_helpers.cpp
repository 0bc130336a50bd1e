/*
 * Picks out of the window and tab lists what is to be saved, synced or reopened, and steps through
 * query strings and JSON objects one item per call. The collectors return copies of ids and
 * addresses, or pointers into the caller's own windows and tabs, which must not outlive a change
 * to those lists. The two walkers keep no state here: the caller holds the cursor (`rest` or
 * `position`) and calls until nothing comes back.
 */
#include "shell/core/list_helpers.h"

#include <iterator>

#include "base/json.h"
#include "base/url_user_info.h"
#include "profile/percent_encoding.h"
#include "shell/core/shell_state.h"

namespace velmorin {

namespace {

bool keep_in_session(const Tab& tab, const ShellState& state) {
  return !tab.is_private && (!state.sign_in_tab || *state.sign_in_tab != tab.id) && !tab.url.empty() &&
         tab.url != "about:newtab";
}

// Equal in type and content: 1 and 1.0 differ, objects compare key by key.
bool same_json(const nlohmann::json& a, const nlohmann::json& b) {
  // The library's own == can find numbers of different kinds equal, so the kinds are compared
  // first; a signed 1 and an unsigned 1 differ here as well.
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_json(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Both objects hold their keys in sorted order, so walking them side by side pairs equal keys;
    // the size check above keeps `jt` from running past the end.
    for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt)
      if (it.key() != jt.key() || !same_json(it.value(), jt.value())) return false;
    return true;
  }
  return a == b;
}

}  // namespace

std::vector<std::uint32_t> collect_window_ids(const BrowserWindow* current,
                                              const std::vector<BrowserWindow>& windows) {
  std::vector<std::uint32_t> ids;
  if (current) ids.push_back(current->id);
  for (const BrowserWindow& window : windows) ids.push_back(window.id);
  return ids;
}

std::vector<const BrowserWindow*> collect_public_windows(const BrowserWindow* current,
                                                         const std::vector<BrowserWindow>& windows) {
  std::vector<const BrowserWindow*> result;
  if (current && !current->is_private) result.push_back(current);
  for (const BrowserWindow& window : windows)
    if (!window.is_private) result.push_back(&window);
  return result;
}

std::vector<const Tab*> collect_session_tabs(const std::vector<Tab>& tabs, const ShellState& state) {
  std::vector<const Tab*> kept;
  for (const Tab& tab : tabs)
    if (keep_in_session(tab, state)) kept.push_back(&tab);
  return kept;
}

std::vector<std::string> collect_tab_urls(const std::vector<const Tab*>& tabs) {
  std::vector<std::string> urls;
  for (const Tab* tab : tabs) urls.push_back(tab->url);
  return urls;
}

std::vector<std::string> collect_sync_tab_urls(const std::vector<Tab>& tabs, const ShellState& state) {
  std::vector<std::string> urls;
  for (const Tab& tab : tabs)
    if (keep_in_session(tab, state)) urls.push_back(without_user_info(tab.url));
  return urls;
}

// Splits before decoding, so an encoded & or = inside a value does not cut it. "a=1&&b=x=y" gives
// (a, 1), then (b, x=y); a piece without = gets an empty value.
std::optional<std::pair<std::string, std::string>> next_decoded_query_pair(std::string_view& rest) {
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    const std::string_view name = piece.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    return std::pair{decode_query_component(name), decode_query_component(value)};
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, nlohmann::json>> next_kept_sync_entry(const nlohmann::json& map,
                                                                           const nlohmann::json& kept_keys,
                                                                           const nlohmann::json& base,
                                                                           std::size_t& position) {
  if (!map.is_object()) return std::nullopt;
  auto it = map.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(std::min(position, map.size())));
  for (; it != map.end(); ++it) {
    // Counted before the test, so the next call starts after the entry returned here. With a, b
    // and c, no kept keys and only b unchanged from `base`, the first call returns a and leaves 1;
    // the second passes b, returns c and leaves 3.
    ++position;
    const std::string& key = it.key();
    const bool kept = (kept_keys.is_object() && kept_keys.contains(key)) || !base.is_object() ||
                      !base.contains(key) || !same_json(base.at(key), it.value());
    if (kept) return std::pair{key, it.value()};
  }
  return std::nullopt;
}

// Takes no ShellState, so unlike collect_session_tabs it does not leave out the sign-in tab.
std::vector<std::string> collect_window_tab_urls_for_reopen(const std::vector<Tab>& tabs) {
  std::vector<std::string> urls;
  for (const Tab& tab : tabs) {
    if (tab.is_private || tab.url.empty() || tab.url == "about:newtab") continue;
    urls.push_back(tab.url);
  }
  return urls;
}

}  // namespace velmorin
