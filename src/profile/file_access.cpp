/*
 * Moves the three flags of a tab's record: a grant is set before a navigation, spent by the first
 * file: request, then confirmed or cleared by the finished page's address.
 */
#include "profile/file_access.h"

#include "profile/file_urls.h"

namespace velmorin {

void grant_file_navigation(FileAccess& access, bool grant) {
  access.tracked = true;
  access.grant_pending = grant;
}

bool take_file_navigation_grant(FileAccess& access) {
  access.tracked = true;
  if (access.grant_pending) {
    // Spent here, so a second file: navigation passes only through on_file_page.
    access.grant_pending = false;
    access.on_file_page = true;
    return true;
  }
  return access.on_file_page;
}

bool note_tab_file_page(FileAccess& access, std::string_view url) {
  if (!access.tracked) return false;
  access.on_file_page = is_file_url(url);
  return access.on_file_page;
}

bool tab_on_file_page(const FileAccess& access) {
  return access.on_file_page;
}

bool file_links_allowed(const FileAccess& access) {
  return tab_on_file_page(access);
}

}  // namespace velmorin
