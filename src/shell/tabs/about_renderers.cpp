/*
 * Turns an about: address into finished HTML. The address is resolved to an AboutPage value, and
 * that value picks an adapter function from a table. The adapter gathers what its page needs, from
 * the shell state or from a loader it calls, and passes it to the page's own render function. The
 * shell state is reached through a const reference, and putting the HTML into a tab is left to the
 * caller.
 */
#include "shell/tabs/about_renderers.h"

#include <array>

#include "account/account_page.h"
#include "base/clock.h"
#include "pages/audit_page.h"
#include "pages/downloads_page.h"
#include "pages/list_pages.h"
#include "pages/newtab_page.h"
#include "pages/settings_page.h"
#include "pages/shortcuts_page.h"
#include "pages/version_page.h"
#include "privacy/list_update.h"
#include "profile/audit_log.h"
#include "profile/site_permissions.h"
#include "shell/core/shell_state.h"
#include "sync/sync_section.h"

namespace velmorin {

namespace {

// What a renderer is given: the state to gather its inputs from, the tab it
// is for, and the exact address.
struct AboutRequest {
  AboutPage page;
  // References, not copies: the request lives for the one renderer call in render_about_page, so a
  // renderer must not keep it.
  const ShellState& state;
  std::uint32_t tab_id;
  const std::string& url;
};

using AboutRenderer = std::string (*)(const AboutRequest&);

std::string downloads_page(const AboutRequest& request) {
  return render_downloads_page(request.state.downloads);
}
std::string shortcuts_page(const AboutRequest&) {
  return render_shortcuts_page();
}
std::string account_page(const AboutRequest& request) {
  // Null when the state holds no account; the sync section and the page get the same pointer.
  const AccountState* account = request.state.account ? &*request.state.account : nullptr;
  return render_account_page(account, render_account_sync_section(request.state.sync, account),
                             account_page_state());
}
std::string audit_page(const AboutRequest&) {
  return render_audit_page(read_recent_audit_entries(kAuditPageEntries), unix_now_seconds());
}
std::string newtab_page(const AboutRequest& request) {
  // A tab that is gone gives null here, and the page is then drawn as for a tab that is not
  // private.
  const Tab* tab = find_tab(request.state.window.tabs, request.tab_id);
  return render_newtab_page(request.state.storage, tab && tab->is_private);
}
std::string history_page(const AboutRequest& request) {
  return render_history_page(request.state.storage);
}
std::string bookmarks_page(const AboutRequest& request) {
  return render_bookmarks_page(request.state.storage);
}
std::string version_page(const AboutRequest&) {
  return render_version_page();
}

std::string settings_page(const AboutRequest& request) {
  const PermissionStore permissions = load_site_permissions();
  const std::string list_host = default_list_sources().list_host;
  // Hooks are optional: one that is not set gives an empty string instead of being called. The
  // passwords section follows the same rule.
  const std::string default_browser_row =
      request.state.hooks.default_browser_row ? request.state.hooks.default_browser_row(request.state) : "";
  const std::string passwords_section =
      request.state.hooks.passwords_section ? request.state.hooks.passwords_section(request.state) : "";
  return render_settings_page({.prefs = request.state.prefs,
                               .permissions = permissions.answers,
                               .profile_dir = request.state.profile_dir,
                               .list_host = list_host,
                               .default_browser_row = default_browser_row,
                               .passwords_section = passwords_section});
}

// One renderer per page, in the order of AboutPage.
constexpr std::array<AboutRenderer, kAboutPageCount> kRenderers{
    audit_page,      // Audit
    newtab_page,     // NewTab
    history_page,    // History
    account_page,    // Account
    settings_page,   // Settings
    bookmarks_page,  // Bookmarks
    downloads_page,  // Downloads
    shortcuts_page,  // Shortcuts
    version_page,    // Version
};

}  // namespace

std::string render_about_page(const ShellState& state, std::uint32_t tab_id, const std::string& url) {
  const AboutPage page = about_page_for_url(url);
  // The enum value is the index, with no bounds check, so the table must keep the enum's order:
  // swap two entries and each of those addresses draws the other's page. An entry left out would
  // still compile, leaving a null pointer at the end.
  return kRenderers[static_cast<std::size_t>(page)](AboutRequest{page, state, tab_id, url});
}

}  // namespace velmorin
