/*
 * Carries out tab commands on the vector of tab records in `state.window`, whose order is the
 * order of the tabs, with the pinned ones in front. A command finds its record by id, changes the
 * record or its place, and leaves the redraw to `push_tab_strip` or `activate_tab`. New tabs are
 * appended and activated by `create_content_webview`; duplicating a tab or opening one beside its
 * opener then places it with `move_tab`, which keeps the pinned block together. Adding, moving or
 * erasing a record can invalidate pointers and references into the vector, so only ids and copied
 * values are carried across those calls.
 */
#include "shell/tabs/tab_operations.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/unicode.h"
#include "pages/url_schemes.h"
#include "profile/file_access.h"
#include "shell/core/shell_state.h"
#include "shell/core/side_tables.h"
#include "shell/privacy/blocker_wiring.h"
#include "shell/tabs/external_links.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/new_tab_start.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/page_keyboard.h"
#include "shell/window/quitting.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

constexpr std::size_t kMaxClosedTabs = 25;

std::optional<std::size_t> position_of(const std::vector<Tab>& tabs, std::uint32_t tab_id) {
  const auto it = std::ranges::find(tabs, tab_id, &Tab::id);
  if (it == tabs.end()) return std::nullopt;
  return static_cast<std::size_t>(std::distance(tabs.begin(), it));
}

bool remembered_on_close(const ShellState& state, const Tab& tab) {
  return !tab.is_private && !tab.url.empty() && tab.url != "about:newtab" && state.sign_in_tab != tab.id;
}

// The oldest address sits at the front: the 26th one pushed drops it. Repeated addresses are kept
// as separate entries.
void remember_closed_tab(ShellState& state, std::string url) {
  state.closed_tabs.push_back(std::move(url));
  if (state.closed_tabs.size() > kMaxClosedTabs) state.closed_tabs.erase(state.closed_tabs.begin());
}

}  // namespace

void focus_tab(ShellState& state, std::uint32_t tab_id) {
  if (Tab* tab = find_tab(state.window.tabs, tab_id); tab && tab->webview) tab->webview->focus();
}

// Activation comes first, so the tab is already the front one when its page takes the focus.
void select_tab(ShellState& state, std::uint32_t tab_id) {
  if (!find_tab(state.window.tabs, tab_id)) return;
  activate_tab(state, tab_id);
  focus_tab(state, tab_id);
}

void select_tab_relative(ShellState& state, std::int32_t delta) {
  const std::vector<Tab>& tabs = state.window.tabs;
  const auto at = position_of(tabs, state.window.active_tab);
  if (!at) return;
  const auto n = static_cast<std::int64_t>(tabs.size());
  // The remainder of a negative number is negative in C++, hence the added `n` and the second
  // remainder. With 5 tabs, going -1 from position 0 gives -1, then 4, the last tab.
  const std::int64_t j = ((static_cast<std::int64_t>(*at) + delta) % n + n) % n;
  select_tab(state, tabs[static_cast<std::size_t>(j)].id);
}

void close_tab(ShellState& state, std::uint32_t tab_id) {
  BrowserWindow& window = state.window;
  const auto at = position_of(window.tabs, tab_id);
  if (!at) return;
  // Taken out of the vector first: from here on a lookup by this id finds nothing, and `*at` is
  // the position of the right-hand neighbour.
  Tab closing = std::move(window.tabs[*at]);
  window.tabs.erase(window.tabs.begin() + static_cast<std::ptrdiff_t>(*at));
  // Its autofill entries live in the record and go with it.
  if (closing.webview) {
    closing.webview->set_visible(false);
    detach_tracker_blocker(*closing.webview);
  }
  // A copy of the address outlives the record, which is gone by the time a closing window needs
  // it.
  std::optional<std::string> remembered;
  if (remembered_on_close(state, closing)) {
    remembered = closing.url;
    remember_closed_tab(state, closing.url);
  }
  if (window.page_fullscreen_tab == tab_id) window.page_fullscreen_tab.reset();
  { Tab gone = std::move(closing); }  // the record goes with its webview

  if (!window.tabs.empty()) {
    // The right-hand neighbour takes over, or the new last tab when there is none: closing
    // position 3 of 4 tabs gives min(3, 2) = 2.
    if (window.active_tab == tab_id)
      activate_tab(state, window.tabs[std::min(*at, window.tabs.size() - 1)].id);
    else
      push_tab_strip(state);
    return;
  }
  if (close_secondary_window(state)) {
    if (remembered) remember_closed_window_urls(state.tables, {*remembered});
    return;
  }
  shutdown_browser(state);
}

// `index` counts positions in the list without the moving tab, since the tab is erased before the
// target is worked out.
void move_tab(ShellState& state, std::uint32_t tab_id, std::size_t index) {
  std::vector<Tab>& tabs = state.window.tabs;
  const auto at = position_of(tabs, tab_id);
  if (!at) return;
  Tab moving = std::move(tabs[*at]);
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(*at));
  const std::size_t others = tabs.size();
  const auto pinned = static_cast<std::size_t>(std::ranges::count(tabs, true, &Tab::pinned));
  // With 4 other tabs, 2 of them pinned, an unpinned tab sent to 0 lands at 2, and a pinned one
  // sent to 9 also lands at 2, the end of its block.
  const std::size_t target =
      moving.pinned ? std::min(pinned, index) : std::min(others, std::max(index, pinned));
  tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(target), std::move(moving));
  push_tab_strip(state);
}

void toggle_tab_pinned(ShellState& state, std::uint32_t tab_id) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  tab->pinned = !tab->pinned;
  // Counting only the other pinned tabs gives the border of the block, which suits both
  // directions. Unpinning the first of 3 pinned tabs counts 2, so it lands at position 2, right
  // behind the two that stay pinned.
  const auto pinned =
      std::ranges::count_if(state.window.tabs, [&](const Tab& t) { return t.pinned && t.id != tab_id; });
  move_tab(state, tab_id, static_cast<std::size_t>(pinned));
}

void set_tab_muted(ShellState& state, std::uint32_t tab_id) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  tab->muted = !tab->muted;
  // A tab whose view is not built yet only has its flag changed here.
  if (tab->webview) tab->webview->set_muted(tab->muted);
  push_tab_strip(state);
}

void duplicate_tab(ShellState& state, std::uint32_t tab_id) {
  const auto at = position_of(state.window.tabs, tab_id);
  if (!at) return;
  const Tab& original = state.window.tabs[*at];
  // Copied, because creating the new tab appends to the vector and may leave `original` dangling.
  const std::string url = original.url;
  const bool is_private = original.is_private;
  const std::string lower = ascii_lower(url);
  CreatedTab copy;
  if (url.empty())
    copy = create_content_webview(state, std::nullopt, is_private);
  else if (lower.starts_with("file:") || lower.starts_with("blob:"))
    copy = open_url_in_fresh_tab(state, url, is_private);  // loaded as it stands
  else
    copy = create_content_webview(state, url, is_private);
  // The copy was appended behind the original, so `*at` still holds. An unpinned copy of a pinned
  // tab goes after the whole pinned block instead.
  if (copy.created) move_tab(state, copy.id, *at + 1);
}

CreatedTab open_url_in_fresh_tab(ShellState& state, const std::string& url, bool force_private) {
  const CreatedTab created = create_content_webview(state, std::nullopt, force_private);
  if (!created.created) return created;
  // Its address replaces the new-tab page at once.
  start_held_tab(state, created.id);
  if (Tab* tab = find_tab(state.window.tabs, created.id)) {
    // What was queued for the new-tab page is not wanted any more.
    tab->pending_scripts.clear();
    tab->pending_shell_data.clear();
    tab->pending_toasts.clear();
    // With the list emptied, Back cannot lead to the new-tab page this tab was created with.
    tab->history = NavHistory{};
  }
  navigate_tab_to(state, created.id, url, std::nullopt);
  return created;
}

OpenedUrlClass classify_opened_url(std::string_view url) {
  const std::string trimmed(trim_unicode_whitespace(url));
  const std::string lower = ascii_lower(trimmed);
  if (lower.starts_with("https://") || lower.starts_with("http://") || lower.starts_with("qev://"))
    return {OpenedUrlClass::OpenAsAddress, trimmed};
  if (lower.starts_with("blob:http://") || lower.starts_with("blob:https://"))
    return {OpenedUrlClass::OpenDirect, trimmed};
  if (lower.starts_with("file:")) return {OpenedUrlClass::OpenLocalFile, trimmed};
  // Reached only by schemes not matched above, such as a blob: address without an http or https
  // origin.
  if (!trimmed.empty() && is_external_or_blocked(classify_url_scheme(trimmed)))
    return {OpenedUrlClass::OpenElsewhere, trimmed};
  return {OpenedUrlClass::DoNotOpen, {}};
}

void open_url_in_new_tab(ShellState& state, std::uint32_t opener_id, const std::string& url) {
  const auto at = position_of(state.window.tabs, opener_id);
  if (!at) return;
  const Tab& opener = state.window.tabs[*at];
  // Read before any tab is created, while the `opener` reference is still valid; the new tab is
  // private whenever its opener is.
  const bool is_private = opener.is_private;
  // Before the opener's page goes behind the new tab, which moves the focus.
  const bool chrome_had_keyboard = chrome_has_the_keyboard(state.window);
  const OpenedUrlClass opened = classify_opened_url(url);
  CreatedTab created;
  switch (opened.kind) {
    case OpenedUrlClass::OpenAsAddress:
      created = create_content_webview(state, opened.url, is_private);
      break;
    case OpenedUrlClass::OpenDirect:
      created = open_url_in_fresh_tab(state, opened.url, is_private);
      break;
    case OpenedUrlClass::OpenLocalFile:
      // A web page never reaches local files, not even through a new window.
      if (file_links_allowed(*opener.file_access))
        created = open_url_in_fresh_tab(state, opened.url, is_private);
      break;
    case OpenedUrlClass::OpenElsewhere:
      // No tab is made here, so the placing and keyboard steps below are skipped.
      handle_external_link(state, opener_id, opened.url);
      return;
    case OpenedUrlClass::DoNotOpen:
      return;
  }
  if (!created.created) return;
  // The page asked for this load: it never ends a page process.
  if (Tab* tab = find_tab(state.window.tabs, created.id)) tab->user_load.reset();
  // Several tabs opened from one unpinned opener end up newest first, each placed directly after
  // it.
  move_tab(state, created.id, *at + 1);
  give_new_tab_the_keyboard(state, created.id, chrome_had_keyboard);
}

void print_tab(ShellState& state) {
  // Does nothing while the active tab has no view.
  if (Tab* tab = find_tab(state.window.tabs, state.window.active_tab); tab && tab->webview)
    tab->webview->print();
}

}  // namespace velmorin
