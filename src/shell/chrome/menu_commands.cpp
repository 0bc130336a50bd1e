/*
 * Turns the id of a chosen menu item back into an action, going by its prefix. Ids of the tab and
 * pop-ups menus are split at colons, their tab number is parsed and that tab's window is made
 * current before the action runs, because the actions look the tab up in the current window. Other
 * ids go to the command table first and then, with "win:", to the window messages. Actions that
 * close several tabs collect the ids first, since each close changes the strip.
 */
#include "shell/chrome/menu_commands.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/chrome/commands.h"
#include "shell/chrome/context_menus.h"
#include "shell/chrome/message_parsing.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tab_operations.h"
#include "shell/tabs/tabs.h"
#include "shell/window/frame_state.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

// Ids of the window's unpinned tabs that `pick` accepts, in tab-strip order.
template <class Pick>
std::vector<std::uint32_t> unpinned_tab_ids(const std::vector<Tab>& tabs, Pick pick) {
  // Ids rather than positions or pointers, which would go stale as soon as the first tab is
  // closed.
  std::vector<std::uint32_t> ids;
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (!tabs[i].pinned && pick(i, tabs[i])) ids.push_back(tabs[i].id);
  return ids;
}

void close_tabs(ShellState& state, const std::vector<std::uint32_t>& ids) {
  for (std::uint32_t id : ids) {
    // Closing the window's last tab may have ended the window or the browser.
    if (state.quitting || !find_tab(state.window.tabs, id)) continue;
    close_tab(state, id);
  }
}

// Gives the number of tabs when the id is missing, so "close to the right" then finds no tab
// beyond it.
std::size_t position_of(const std::vector<Tab>& tabs, std::uint32_t id) {
  return static_cast<std::size_t>(
      std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == id; }) - tabs.begin());
}

void open_tab_to_the_right(ShellState& state, std::uint32_t tab_id) {
  const Tab* clicked = find_tab(state.window.tabs, tab_id);
  // Read before the new tab is created: adding to the tab vector can move its elements and leave
  // `clicked` dangling.
  const bool is_private = clicked && clicked->is_private;
  const CreatedTab created = create_content_webview(state, std::nullopt, is_private);
  // The position is looked up again after the creation; a clicked tab at position 2 puts the new
  // one at 3.
  if (created.created) move_tab(state, created.id, position_of(state.window.tabs, tab_id) + 1);
  focus_address_field(state);
}

void run_tab_menu_action(ShellState& state, std::string_view action, std::uint32_t tab_id) {
  const std::vector<Tab>& tabs = state.window.tabs;
  if (action == "new") return open_tab_to_the_right(state, tab_id);
  if (action == "reload") {
    // reload_tab without an id works on the active tab, so the clicked one has to be active first.
    select_tab(state, tab_id);
    return reload_tab(state);
  }
  if (action == "duplicate") return duplicate_tab(state, tab_id);
  if (action == "pin") return toggle_tab_pinned(state, tab_id);
  if (action == "mute") return set_tab_muted(state, tab_id);
  if (action == "close") return close_tab(state, tab_id);
  if (action == "others") {
    const auto ids = unpinned_tab_ids(tabs, [&](std::size_t, const Tab& t) { return t.id != tab_id; });
    // Selected before the closing starts, so the active tab is the one that stays.
    select_tab(state, tab_id);
    return close_tabs(state, ids);
  }
  if (action == "right") {
    // With four tabs and a click on position 1, the tabs at 2 and 3 are closed unless they are
    // pinned.
    const std::size_t clicked = position_of(tabs, tab_id);
    return close_tabs(state, unpinned_tab_ids(tabs, [&](std::size_t i, const Tab&) { return i > clicked; }));
  }
  if (action == "reopen") return run_command(state, "reopentab");
}

void handle_tab_menu_id(ShellState& state, std::string_view rest) {
  const auto parts = split_at_delimiter(rest, ':');
  if (!parts) return;
  const auto tab_id = parse_message_id(parts->second);
  // An id whose tab has gone by now ends here, before an action runs on the wrong window.
  if (!tab_id || !make_tab_window_current(state, *tab_id)) return;
  run_tab_menu_action(state, parts->first, *tab_id);
}

void handle_popups_menu_id(ShellState& state, std::string_view rest) {
  const auto action = split_at_delimiter(rest, ':');
  if (!action) return;
  std::string_view tab_text = action->second;
  std::string_view index_text;
  // "open:7:2" is split into "open" and "7:2", then into "7" and "2". "dismiss:7" has no second
  // colon, so the tab text stays whole.
  const auto index_part = split_at_delimiter(tab_text, ':');
  if (index_part) {
    tab_text = index_part->first;
    index_text = index_part->second;
  }
  const auto tab_id = parse_message_id(tab_text);
  if (!tab_id) return;
  if (action->first == "dismiss") {
    if (make_tab_window_current(state, *tab_id)) dismiss_blocked_popups(state, *tab_id);
  } else if (action->first == "open") {
    if (make_tab_window_current(state, *tab_id))
      open_blocked_popup(state, *tab_id, index_part ? parse_message_index(index_text) : std::nullopt);
  }
}

}  // namespace

void handle_menu_command(ShellState& state, std::string_view id) {
  // The number passed to substr is the length of the prefix just tested: 8 here, 10 for
  // "popupmenu:" and 4 for "win:".
  if (id.starts_with("tabmenu:")) return handle_tab_menu_id(state, id.substr(8));
  if (id.starts_with("popupmenu:")) return handle_popups_menu_id(state, id.substr(10));
  if (run_app_menu_command(state, id)) return;
  if (id.starts_with("win:"))
    handle_window_message(state, std::string(id.substr(4)), WindowMessageSource::Chrome);
}

}  // namespace velmorin
