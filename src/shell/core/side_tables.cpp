/*
 * Works on the record and lists its callers pass in and keeps no state of its own. Closed-window
 * addresses and permission requests are stored by one call and moved out by another, which leaves
 * the table empty. Blocked pop-ups pass an address check before they join a tab's list. Labels are
 * measured in code points but cut at byte offsets found by stepping over whole ones, so no cut
 * splits a character.
 */
#include "shell/core/side_tables.h"

#include <algorithm>
#include <cctype>

#include "base/unicode.h"
#include "privacy/url_host.h"

namespace velmorin {

std::size_t remember_closed_window_urls(ShellSideTables& tables, std::vector<std::string> urls) {
  tables.closed_window_urls = std::move(urls);
  return tables.closed_window_urls.size();
}

std::optional<std::vector<std::string>> take_closed_window_urls(ShellSideTables& tables,
                                                                std::vector<std::string>& closed_tabs) {
  std::vector<std::string> taken = std::move(tables.closed_window_urls);
  // A moved-from vector has no promised content, so it is cleared to make sure that a second take
  // finds nothing.
  tables.closed_window_urls.clear();
  // The size check has to come before the subtraction below, which would otherwise reach in front
  // of the first entry. With closed tabs a, b, c and remembered b, c, the tail matches and a
  // stays; had d been closed since, the tail would be c, d and nothing would be removed.
  if (taken.empty() || closed_tabs.size() < taken.size()) return std::nullopt;
  const auto tail = closed_tabs.end() - static_cast<std::ptrdiff_t>(taken.size());
  if (!std::equal(taken.begin(), taken.end(), tail)) return std::nullopt;
  closed_tabs.erase(tail, closed_tabs.end());
  return taken;
}

bool queue_permission_request(ShellSideTables& tables, PermissionRequest request, std::uint32_t tab_id) {
  const bool was_empty = tables.permission_queue.empty();
  tables.permission_queue.emplace_back(std::move(request), tab_id);
  return was_empty;
}

std::vector<std::pair<PermissionRequest, std::uint32_t>> take_permission_requests(ShellSideTables& tables) {
  auto taken = std::move(tables.permission_queue);
  tables.permission_queue.clear();
  return taken;
}

bool update_saved_session_text(ShellSideTables& tables, std::string text) {
  if (text == tables.last_session_text) return false;
  tables.last_session_text = std::move(text);
  return true;
}

void keep_context_menu(ShellSideTables& tables, std::unique_ptr<Menu> menu) {
  tables.open_context_menu = std::move(menu);
}

// Menu, tab and list are replaced together, since the menu's items index into this list.
void keep_popups_menu(ShellSideTables& tables, std::unique_ptr<Menu> menu, std::uint32_t tab_id,
                      std::vector<std::string> list) {
  tables.open_popups_menu = std::move(menu);
  tables.popups_menu_tab = tab_id;
  tables.popups_menu_list = std::move(list);
}

bool is_openable_address(std::string_view url) {
  return starts_with_ascii_nocase(url, "https://") || starts_with_ascii_nocase(url, "http://") ||
         starts_with_ascii_nocase(url, "qev://");
}

void remove_blocked_popup(std::vector<std::string>& list, std::string_view url) {
  std::erase_if(list, [&](const std::string& entry) { return entry == url; });
}

bool remember_blocked_popup(std::vector<std::string>& list, std::string_view url) {
  const std::string address(trim_unicode_whitespace(url));
  if (address.size() > 2048) return false;
  if (!is_openable_address(address)) return false;
  // A repeat of the newest entry changes nothing and gives false. An older repeat moves to the end
  // and gives true: a, b, c with a again becomes b, c, a.
  if (!list.empty() && list.back() == address) return false;
  remove_blocked_popup(list, address);
  list.push_back(address);
  // Each call adds one entry at most, so dropping the oldest one is enough to hold the limit.
  if (list.size() > 5) list.erase(list.begin());
  return true;
}

std::string extract_url_authority(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return "This page";
  const std::string_view rest = url.substr(scheme_end + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty()) return "This page";
  return std::string(authority);
}

namespace {

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) next_code_point(text, pos);
  return count;
}

// The end of a host in at most `limit` code points: whole labels from the
// right while they fit and the registrable site is among them; else as many
// code points as fit, so that the label naming the site keeps its own end.
std::string_view host_end(std::string_view host, std::size_t limit) {
  std::string lower(host);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Lowering ASCII letters keeps the byte length, so this size can be compared with pieces of the
  // original host.
  const std::size_t site_size = site_of_host(lower).size();
  std::string_view kept;
  // Each round adds one label on the left. For a.b.example.com and a limit of 13 it keeps com,
  // example.com and b.example.com, then stops at 15. The test for dot > 0 keeps dot - 1 from
  // wrapping when the host starts with a dot.
  for (std::size_t dot = host.size(); dot != std::string_view::npos && dot > 0;) {
    dot = host.rfind('.', dot - 1);
    const std::string_view tail = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (count_code_points(tail) > limit) break;
    kept = tail;
  }
  if (kept.size() >= site_size && !kept.empty()) return kept;
  // Taking the smaller count keeps the unsigned subtraction from wrapping; 70 code points with a
  // limit of 59 skip 11.
  std::size_t skip = count_code_points(host) - std::min(limit, count_code_points(host));
  std::size_t pos = 0;
  while (skip-- > 0) next_code_point(host, pos);
  return host.substr(pos);
}

}  // namespace

std::string shorten_site_label(std::string_view url) {
  // 60 characters in all, the ellipsis included.
  constexpr std::size_t kLongest = 60;
  const auto scheme_end = url.find("://");
  const std::string_view text = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
  if (count_code_points(text) <= kLongest) return std::string(text);
  if (scheme_end == std::string_view::npos)
    return std::string(first_code_points(text, kLongest - 1)) + "\u2026";
  // The site is never cut on its right: only the path and query give way.
  const std::string_view authority = text.substr(0, text.find_first_of("/?#"));
  // Exactly 60 belongs here too: with a path behind it, the cut at 59 below would take the
  // authority's last character.
  if (count_code_points(authority) >= kLongest) {
    const auto colon = authority.rfind(':');
    // A bracket after the last colon means the colon is inside an IPv6 address, as in [::1], and
    // starts no port.
    const bool has_port =
        colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos;
    const std::string_view host = has_port ? authority.substr(0, colon) : authority;
    const std::string_view port = has_port ? authority.substr(colon) : std::string_view();
    // The ellipsis takes one place and the port is kept whole: :8080 leaves 54 for the host, and 1
    // + 54 + 5 is 60. A port of 59 or more leaves 0.
    const std::size_t room = kLongest - 1 - std::min(kLongest - 1, count_code_points(port));
    return "\u2026" + std::string(host_end(host, room)) + std::string(port);
  }
  return std::string(first_code_points(text, kLongest - 1)) + "\u2026";
}

}  // namespace velmorin
