/*
 * Builds the entries of the application, tab and blocked pop-ups menus, shows them over the
 * current window and carries out the choices of the pop-ups menu. The entry builders work from
 * plain values and leave the shell state alone; the show functions gather those values, open the
 * menu and hand a newly made one to the side tables. A choice comes back only as the item's id, so
 * the ids spell out the action, the tab and, for a pop-up, its index. The side tables also hold
 * the list a pop-ups menu was built from, which keeps those indices meaningful while the tab's own
 * list changes.
 */
#include "shell/chrome/context_menus.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/url_user_info.h"
#include "shell/core/shell_state.h"
#include "shell/core/side_tables.h"
#include "shell/tabs/tab_operations.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

namespace {

// The chrome sends the right edge of its menu button; the menu's own width
// is about 250.
constexpr double kAppMenuWidth = 250;

// The chosen command belongs to the window that showed the menu.
void show_menu_in_current_window(ShellState& state, Menu& menu, std::optional<Point> position) {
  // Recorded before the menu opens, so the window is already known whenever a choice arrives.
  state.focused_window_id = state.window.id;
  if (state.window.native_window) menu.popup(*state.window.native_window, position);
}

}  // namespace

// Plain ids match the menu ids of the command table, so an id changed here has to change there
// too. "win:fullscreen" has no row and is handled as a window message. Many items pass `true` for
// enabled only to reach the shortcut argument after it.
std::vector<MenuEntry> app_menu_entries() {
  using E = MenuEntry;
  return {
      E::item("new-tab", "New tab", true, "Ctrl+T"),
      E::item("new-window", "New window", true, "Ctrl+N"),
      E::item("private-window", "New private window", true, "Ctrl+Shift+N"),
      E::item("private-tab", "New private tab"),
      E::item("reopen-tab", "Reopen closed tab", true, "Ctrl+Shift+T"),
      E::item("home", "Home"),
      E::divider(),
      E::item("find", "Find in page\u2026", true, "Ctrl+F"),
      E::item("print", "Print\u2026", true, "Ctrl+P"),
      E::item("zoom-in", "Zoom in", true, "Ctrl+="),
      E::item("zoom-out", "Zoom out", true, "Ctrl+-"),
      E::item("zoom-reset", "Actual size", true, "Ctrl+0"),
      E::item("win:fullscreen", "Full screen", true, "F11"),
      E::divider(),
      E::item("history", "History", true, "Ctrl+H"),
      E::item("bookmarks", "Bookmarks"),
      E::item("downloads", "Downloads", true, "Ctrl+J"),
      E::divider(),
      E::item("signin", "Sign in with Arko"),
      E::item("signout", "Sign out", false),
      E::divider(),
      E::item("settings", "Settings", true, "Ctrl+,"),
      E::item("shortcuts", "Keyboard shortcuts", true, "Ctrl+/"),
      E::item("devconsole", "Developer console", true, "F12"),
      E::item("about", "About Velmorin"),
      E::divider(),
      E::item("quit", "Quit", true, "Ctrl+Q"),
  };
}

void show_app_menu(ShellState& state, std::optional<Point> position) {
  // Turns the button's right edge into the menu's left edge: 900 becomes 650, while 100 would
  // become -150 and is held at 0.
  if (position) position->x = std::max(position->x - kAppMenuWidth, 0.0);
  if (state.app_menu) show_menu_in_current_window(state, *state.app_menu, position);
}

// For tab 7 the close item gets the id "tabmenu:close:7", which the menu command handler takes
// apart again. Closing to the right is offered only when a tab follows: index 2 of 3 tabs disables
// it, index 1 does not.
std::vector<MenuEntry> tab_menu_entries(const Tab& tab, std::size_t index, std::size_t tab_count,
                                        bool others_closable, bool can_reopen) {
  const std::string suffix = ":" + std::to_string(tab.id);
  auto item = [&](const char* action, const char* label, bool enabled = true) {
    return MenuEntry::item(std::string("tabmenu:") + action + suffix, label, enabled);
  };
  return {
      item("new", "New tab to the right"),
      MenuEntry::divider(),
      item("reload", "Reload"),
      item("duplicate", "Duplicate"),
      item("pin", tab.pinned ? "Unpin" : "Pin"),
      item("mute", tab.muted ? "Unmute tab" : "Mute tab"),
      MenuEntry::divider(),
      item("close", "Close tab"),
      item("others", "Close other tabs", others_closable),
      item("right", "Close tabs to the right", index + 1 < tab_count),
      MenuEntry::divider(),
      item("reopen", "Reopen closed tab", can_reopen),
  };
}

void show_tab_menu(ShellState& state, std::uint32_t tab_id, std::optional<Point> position) {
  const std::vector<Tab>& tabs = state.window.tabs;
  // Searched by hand because the tab's position is needed as well as the tab itself.
  const auto at = std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == tab_id; });
  if (at == tabs.end()) return;
  // Pinned tabs do not count, since the "others" action closes unpinned tabs only; with nothing
  // but pinned neighbours the item is disabled.
  const bool others_closable =
      std::any_of(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id != tab_id && !t.pinned; });
  auto menu =
      state.platform->create_menu(tab_menu_entries(*at, static_cast<std::size_t>(at - tabs.begin()),
                                                   tabs.size(), others_closable, !state.closed_tabs.empty()));
  show_menu_in_current_window(state, *menu, position);
  // Handed over only after it has been shown, because `menu` is spent by the move.
  keep_context_menu(state.tables, std::move(menu));
}

std::vector<MenuEntry> popups_menu_entries(std::uint32_t tab_id, const std::vector<std::string>& popups) {
  const std::string tab = std::to_string(tab_id);
  std::vector<MenuEntry> entries;
  // The first entry is a caption: it has no id and is disabled, so it cannot be chosen.
  entries.push_back(MenuEntry::item(
      {},
      popups.size() == 1 ? "Velmorin blocked a pop-up on this page" : "Velmorin blocked pop-ups on this page",
      false));
  entries.push_back(MenuEntry::divider());
  // Tests the counter before lowering it, so three pop-ups give 2, 1, 0 and an empty list ends at
  // once without wrapping. The id carries the position in the list, not the row in the menu: for
  // tab 7 the newest of three gets "popupmenu:open:7:2".
  for (std::size_t i = popups.size(); i-- > 0;) {
    // The path tells pop-ups of one site apart; a user name in front of the
    // host ("bank.example@evil.example") would read as another site.
    entries.push_back(MenuEntry::item("popupmenu:open:" + tab + ":" + std::to_string(i),
                                      "Open " + shorten_site_label(without_user_info(popups[i]))));
  }
  entries.push_back(MenuEntry::divider());
  entries.push_back(MenuEntry::item("popupmenu:dismiss:" + tab, "Dismiss"));
  return entries;
}

void show_popups_menu(ShellState& state, std::optional<Point> position) {
  const Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  // The menu does not open without blocked pop-ups, so the caption never stands above an empty
  // list.
  if (!tab || tab->blocked_popups.empty()) return;
  auto menu = state.platform->create_menu(popups_menu_entries(tab->id, tab->blocked_popups));
  show_menu_in_current_window(state, *menu, position);
  // The tab's id and list are stored with the menu; open_blocked_popup compares the id to decide
  // whether the stored list applies.
  keep_popups_menu(state.tables, std::move(menu), tab->id, tab->blocked_popups);
}

void open_blocked_popup(ShellState& state, std::uint32_t tab_id, std::optional<std::size_t> index) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  // The menu's copy when it is this tab's: its indices are those of the items.
  const bool from_menu = state.tables.popups_menu_tab == tab_id;
  std::vector<std::string>& shown = from_menu ? state.tables.popups_menu_list : tab->blocked_popups;
  // An empty string marks an entry already opened, so choosing the same item again opens nothing.
  if (index && *index < shown.size() && !shown[*index].empty()) {
    // A copy, because the entry may be cleared on the next line and the live list is about to lose
    // the address.
    const std::string url = shown[*index];
    // Opened once: the copy keeps its place (the other items' indices stay)
    // but the entry is spent.
    if (from_menu) shown[*index].clear();
    remove_blocked_popup(tab->blocked_popups, url);
    // `tab` is not used after this call: a new tab can make the tab vector move its elements.
    open_url_in_new_tab(state, tab_id, url);
  }
  refresh_chrome_for_tab(state, tab_id);
}

void dismiss_blocked_popups(ShellState& state, std::uint32_t tab_id) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  tab->blocked_popups.clear();
  // Another tab's stored list stays as it is. Once this one is emptied, a late "open" from the
  // same menu finds its index past the end and opens nothing.
  if (state.tables.popups_menu_tab == tab_id) state.tables.popups_menu_list.clear();
  refresh_chrome_for_tab(state, tab_id);
}

}  // namespace velmorin
