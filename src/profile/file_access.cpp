#include "profile/file_access.h"

#include <unordered_map>

#include "profile/file_urls.h"

namespace velmorin {
namespace {

std::unordered_map<std::uint32_t, FileAccess>& file_access_table() {
  thread_local std::unordered_map<std::uint32_t, FileAccess> table;
  return table;
}

}  // namespace

void grant_file_navigation(std::uint32_t tab_id, bool grant) {
  file_access_table()[tab_id].grant_pending = grant;
}

bool take_file_navigation_grant(std::uint32_t tab_id) {
  FileAccess& access = file_access_table()[tab_id];
  if (access.grant_pending) {
    access.grant_pending = false;
    access.on_file_page = true;
    return true;
  }
  return access.on_file_page;
}

bool note_tab_file_page(std::uint32_t tab_id, std::string_view url) {
  auto& table = file_access_table();
  auto found = table.find(tab_id);
  if (found == table.end()) return false;
  found->second.on_file_page = is_file_url(url);
  return found->second.on_file_page;
}

bool tab_on_file_page(std::uint32_t tab_id) {
  const auto& table = file_access_table();
  auto found = table.find(tab_id);
  return found != table.end() && found->second.on_file_page;
}

bool file_links_allowed(std::uint32_t tab_id) {
  return tab_on_file_page(tab_id);
}

}  // namespace velmorin
