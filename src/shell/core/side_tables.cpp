#include "shell/core/side_tables.h"

#include <algorithm>

#include "base/unicode.h"

namespace velmorin {

std::size_t remember_closed_window_urls(ShellSideTables& tables, std::vector<std::string> urls) {
  tables.closed_window_urls = std::move(urls);
  return tables.closed_window_urls.size();
}

std::optional<std::vector<std::string>> take_closed_window_urls(ShellSideTables& tables,
                                                                std::vector<std::string>& closed_tabs) {
  std::vector<std::string> taken = std::move(tables.closed_window_urls);
  tables.closed_window_urls.clear();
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
  if (!list.empty() && list.back() == address) return false;
  remove_blocked_popup(list, address);
  list.push_back(address);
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

std::string shorten_site_label(std::string_view url) {
  const auto scheme_end = url.find("://");
  const std::string_view text = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
  // 60 characters in all, the ellipsis included.
  if (first_code_points(text, 60).size() == text.size()) return std::string(text);
  return std::string(first_code_points(text, 59)) + "\u2026";
}

}  // namespace velmorin
