#pragma once
// Small tables the UI thread keeps beside the windows and tabs: the last closed
// window's addresses, permission requests waiting for the prompt pass, the last
// session text written, the two context menus kept alive while shown, and when
// each site last wrote its cookie-banner line. One record, owned by the shell
// state, so nothing here is a hidden global.
//
// The same unit holds the rule for a tab's blocked pop-ups and the short site
// labels of prompts and menus.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/menu.h"
#include "shell/core/user_event.h"

namespace velmorin {

struct ShellSideTables {
  std::vector<std::string> closed_window_urls;
  std::vector<std::pair<PermissionRequest, std::uint32_t>> permission_queue;  // (request, tab id)
  std::string last_session_text;
  bool restoring_session = false;  // start-up is opening the saved tabs: no saving meanwhile
  std::unique_ptr<Menu> open_context_menu;
  std::unique_ptr<Menu> open_popups_menu;
  // When the user was last asked whether another application may open a link
  // (the moment the question ended), read from the question clock.
  std::optional<std::chrono::steady_clock::time_point> last_external_question;
  std::function<std::chrono::steady_clock::time_point()> question_clock = std::chrono::steady_clock::now;
  // When each site last wrote its cookie-banner line in the audit log, read
  // from the consent clock; only sites of the last day are kept.
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> consent_lines;
  std::function<std::chrono::steady_clock::time_point()> consent_clock = std::chrono::steady_clock::now;
  // The tab and the list the shown pop-ups menu was built from: its items'
  // indices point into this copy, so a pop-up blocked while the menu is open
  // cannot change what a click opens.
  std::uint32_t popups_menu_tab = 0;
  std::vector<std::string> popups_menu_list;
  // How long keys typed for a new tab's page wait for its document at most.
  std::chrono::milliseconds new_tab_keys_limit{3000};
};

// Replaces the remembered window addresses; gives their count.
std::size_t remember_closed_window_urls(ShellSideTables& tables, std::vector<std::string> urls);

// The last closed window's addresses, when they are still the newest entries of
// `closed_tabs` (which then loses them); the remembered list is gone either way.
std::optional<std::vector<std::string>> take_closed_window_urls(ShellSideTables& tables,
                                                                std::vector<std::string>& closed_tabs);

// True when the queue was empty before.
bool queue_permission_request(ShellSideTables& tables, PermissionRequest request, std::uint32_t tab_id);
// The whole queue in arrival order, leaving it empty.
std::vector<std::pair<PermissionRequest, std::uint32_t>> take_permission_requests(ShellSideTables& tables);

// True when the text differs from the last one stored (and is now stored).
bool update_saved_session_text(ShellSideTables& tables, std::string text);

void keep_context_menu(ShellSideTables& tables, std::unique_ptr<Menu> menu);
void keep_popups_menu(ShellSideTables& tables, std::unique_ptr<Menu> menu, std::uint32_t tab_id,
                      std::vector<std::string> list);

// Records a blocked pop-up address on a tab's list (at most 5, newest last, no
// repeats); true when it was recorded.
bool remember_blocked_popup(std::vector<std::string>& list, std::string_view url);
// Removes every entry equal to the address.
void remove_blocked_popup(std::vector<std::string>& list, std::string_view url);

// Addresses a page may have opened as tabs: http, https and qev:// (any case).
bool is_openable_address(std::string_view url);

// The authority of an address, "This page" when it has none.
std::string extract_url_authority(std::string_view url);

// The address without its scheme, path and all, in at most 60 characters:
// short enough for a menu item, long enough to tell two addresses of one site
// apart. Only the path and query are cut on the right ("…" after them); a host
// too long for the label is cut on its left ("…" in front), so that the end
// naming the site stays.
std::string shorten_site_label(std::string_view url);

}  // namespace velmorin
