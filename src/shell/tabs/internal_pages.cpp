/*
 * Puts the browser's own pages into tabs of the current window: about: pages, the notice for text
 * that is no address, and the load error page. Showing one resets the tab under a fresh load
 * serial, sets its address, pushes a history entry, writes the HTML and then updates the chrome.
 * The notice and error pages also copy the load serial into page_serial, which marks them as
 * generated until another load changes the serial. News for an about: page can be put off while
 * the primary button is down, and is dropped when the HTML comes out the same.
 */
#include "shell/tabs/internal_pages.h"

#include <algorithm>

#include "pages/notice_pages.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/about_renderers.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/windows.h"

namespace velmorin {

namespace {

LoadErrorKind load_error_kind(WebLoadError error) {
  switch (error) {
    case WebLoadError::NotFound:
      return LoadErrorKind::NoSuchHost;
    case WebLoadError::TimedOut:
      return LoadErrorKind::TimedOut;
    case WebLoadError::Refused:
      return LoadErrorKind::NoConnection;
    case WebLoadError::BadCertificate:
      return LoadErrorKind::Certificate;
    case WebLoadError::Other:
      break;
  }
  return LoadErrorKind::Other;
}

// The page fields every shell-written page starts from: a fresh serial, no
// answers state, no title, not loading.
Tab* reset_for_shell_page(ShellState& state, std::uint32_t tab_id) {
  // Taken before the lookup, so a number is used up even when the tab is gone. The new value also
  // ends the match with an older page_serial, so an about: page shown after an error page does not
  // count as generated.
  const std::uint64_t serial = ++state.nav_serial;
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return nullptr;
  tab->load_serial = serial;
  tab->title.reset();
  tab->qev_target.reset();
  tab->qev_app.reset();
  tab->not_loaded.reset();
  tab->loading = false;
  return tab;
}

// Call this after reset_for_shell_page: it copies load_serial, and run earlier it would record the
// previous load's number, leaving the new page unrecognised as generated.
void clear_generated_page_state(Tab& tab) {
  tab.page_serial = tab.load_serial;
  tab.https_stop_url.reset();
  tab.pending_question.reset();
  tab.qev_endpoint.reset();
  tab.qev_listing.reset();
}

}  // namespace

void follow_in_chrome(ShellState& state, std::uint32_t tab_id, PageFocus focus) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (tab && state.window.active_tab == tab_id) {
    refresh_chrome_state(state);
    if (tab->webview && focus == PageFocus::Take) tab->webview->focus();
  } else {
    push_tab_strip(state);
  }
}

namespace {

// Takes HTML that is already drawn, so a caller can compare it with the page on show before the
// tab loses its title and serial.
void show_drawn_about_page(ShellState& state, std::uint32_t tab_id, const std::string& about_url,
                           const std::string& html, PageFocus focus) {
  Tab* tab = reset_for_shell_page(state, tab_id);
  if (!tab) return;
  tab->url = about_url;
  push_nav_entry(tab->history, {NavEntryKind::About, about_url});
  write_internal_page(state, tab_id, html);
  follow_in_chrome(state, tab_id, focus);
}

// Without a native window or a known pointer state the button counts as up, so drawing is not put
// off.
bool press_held(const BrowserWindow& window) {
  if (!window.native_window) return false;
  const auto pointer = window.native_window->pointer_state();
  return pointer && pointer->primary_down;
}

}  // namespace

void show_about_page(ShellState& state, std::uint32_t tab_id, const std::string& about_url,
                     PageFocus focus) {
  show_drawn_about_page(state, tab_id, about_url, render_about_page(state, tab_id, about_url), focus);
}

void render_about_page_again(ShellState& state, std::uint32_t tab_id) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab || !tab->url.starts_with("about:")) return;
  if (press_held(state.window)) {
    tab->render_again_on_release = true;
    return;
  }
  // Cleared before the comparison below, so a page that turns out unchanged does not stay marked
  // for the next release.
  tab->render_again_on_release = false;
  const std::string about_url = tab->url;
  const std::string html = render_about_page(state, tab_id, about_url);
  if (html == tab->shell_page_html) return;
  show_drawn_about_page(state, tab_id, about_url, html, PageFocus::Leave);
}

void render_about_pages_held_for_release(ShellState& state) {
  // Ids rather than pointers: each tab is looked up again when its turn comes. If the button is
  // down again by then, the tab is simply marked once more.
  std::vector<std::uint32_t> held;
  for (const Tab& tab : state.window.tabs)
    if (tab.render_again_on_release) held.push_back(tab.id);
  for (const std::uint32_t tab_id : held) render_about_page_again(state, tab_id);
}

std::vector<std::uint32_t> collect_settings_tab_ids(const std::vector<Tab>& tabs) {
  std::vector<std::uint32_t> ids;
  for (const Tab& tab : tabs)
    if (tab.url == "about:settings") ids.push_back(tab.id);
  return ids;
}

void refresh_settings_pages(ShellState& state) {
  const std::uint32_t current = state.window.id;
  // Collected up front because the loop changes which window is current. With window 2 current and
  // 1 and 3 beside it, the visits go 1, 2, 3, and then 2 is made current again.
  std::vector<std::uint32_t> window_ids{current};
  for (const BrowserWindow& window : state.windows) window_ids.push_back(window.id);
  std::ranges::sort(window_ids);
  for (const std::uint32_t window_id : window_ids) {
    if (!make_window_current(state, window_id)) continue;
    // Unlike render_about_page_again, this draws even if the HTML is unchanged or the button is
    // held.
    for (const std::uint32_t tab_id : collect_settings_tab_ids(state.window.tabs))
      show_about_page(state, tab_id, "about:settings", PageFocus::Leave);
  }
  make_window_current(state, current);
}

void show_not_an_address_page(ShellState& state, std::uint32_t tab_id, const std::string& text) {
  Tab* tab = reset_for_shell_page(state, tab_id);
  if (!tab) return;
  clear_generated_page_state(*tab);
  // The text is kept exactly as typed, since reload_tab hands this address back to navigate_tab to
  // be classified again.
  tab->url = text;
  push_nav_entry(tab->history, {NavEntryKind::NotAnAddress, text});
  write_internal_page(state, tab_id, render_not_an_address_page(text));
  follow_in_chrome(state, tab_id);
}

void show_load_error_page(ShellState& state, std::uint32_t tab_id, const std::string& url, WebLoadError kind,
                          CertificateProblems certificate_problems) {
  Tab* tab = reset_for_shell_page(state, tab_id);
  if (!tab) return;
  clear_generated_page_state(*tab);
  tab->url = url;
  // Set after the reset, which clears this field. Only a certificate failure carries its problems
  // along; a timeout, a refusal and the rest all become Unreachable.
  tab->not_loaded = kind == WebLoadError::BadCertificate
                        ? PageNotLoaded{PageNotLoaded::Why::UntrustedCertificate, certificate_problems}
                        : PageNotLoaded{PageNotLoaded::Why::Unreachable};
  // The failed address takes an entry of its own, as a page would have.
  push_nav_entry(tab->history, {NavEntryKind::Web, url});
  write_internal_page(state, tab_id, render_load_error_page(url, load_error_kind(kind)));
  refresh_chrome_for_tab(state, tab_id);
}

bool shows_generated_page(const ShellState& state, std::uint32_t tab_id) {
  const Tab* tab = find_tab(state.window.tabs, tab_id);
  // With both serials at 12 the page is a generated one; once navigate_tab_to moves load_serial to
  // 13 it no longer is, though page_serial was never cleared. An empty page_serial equals no
  // number.
  return tab && !tab->qev_target && tab->page_serial == tab->load_serial;
}

bool shows_shell_written_page(const Tab& tab) {
  // About: pages are known by their address because showing them does not set page_serial. An
  // answers tab counts only while it has no qev_app.
  return tab.url.starts_with("about:") || (tab.qev_target && !tab.qev_app) ||
         (tab.page_serial && *tab.page_serial == tab.load_serial);
}

}  // namespace velmorin
