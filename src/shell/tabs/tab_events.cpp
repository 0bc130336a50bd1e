#include "shell/tabs/tab_events.h"

#include <cmath>
#include <limits>

#include "base/escape.h"
#include "base/unicode.h"
#include "pages/placeholder_pages.h"
#include "profile/file_access.h"
#include "profile/file_urls.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/windows.h"
#include "storage/storage.h"

namespace velmorin {

namespace {

constexpr Color kWhite{255, 255, 255, 255};

// Web pages and local files; every other page of a tab is written by the shell.
bool is_engine_loaded_url(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://") || is_file_url(url);
}

}  // namespace

void handle_navigation_started(ShellState& state, const user_event::NavigationStarted& event) {
  if (Tab* tab = find_tab(state.window.tabs, event.tab)) {
    tab->autofill = {};
    tab->https_stop_url.reset();
    tab->blocked_popups.clear();
    const bool inside_answers_site = tab->qev_app && event.url.starts_with(*tab->qev_app);
    if (!inside_answers_site) {
      tab->qev_app.reset();
      tab->qev_target.reset();
      tab->qev_endpoint.reset();
      tab->qev_listing.reset();
      tab->url = event.url;
      // A redirect stands in for the address it came from: going back must
      // not land on an address that only sends the tab on again.
      if (event.redirect && !tab->history.entries.empty()) {
        tab->history.entries[tab->history.index] = NavEntry{NavWeb, event.url};
      } else {
        push_nav_entry(tab->history, NavWeb, event.url);
      }
    }
    tab->loading = true;
    if (tab->webview) tab->webview->set_background(kWhite);
  }
  eval_in_console_panel(
      state, "window.__addEntry&&__addEntry('net'," + quote_js_string("navigate " + event.url) + ");");
  refresh_chrome_for_tab(state, event.tab);
}

void handle_page_load(ShellState& state, const user_event::PageLoad& event) {
  const bool finished = event.phase == 1;
  Tab* tab = find_tab(state.window.tabs, event.tab);
  if (tab && finished && !tab->ready && !is_file_url(event.url) &&
      !(tab->blank_pending && !event.url.starts_with("about:"))) {
    tab->ready = true;
    tab->blank_pending = false;
    std::vector<std::string> scripts = std::move(tab->pending_scripts);
    tab->pending_scripts.clear();
    std::vector<ShellScriptData> deliveries = std::move(tab->pending_shell_data);
    tab->pending_shell_data.clear();
    if (tab->webview) {
      for (const std::string& script : scripts) tab->webview->evaluate_script(script);
      for (const ShellScriptData& data : deliveries)
        tab->webview->deliver_to_shell_script(data.channel, data.data);
    }
  }
  if (tab) note_tab_file_page(*tab->file_access, event.url);

  const bool web = is_engine_loaded_url(event.url);
  if (web) {
    if (!finished) {
      if (tab) tab->loading = true;
      push_tab_strip(state);
      return;
    }
    if (!tab) return;
    tab->loading = false;
    std::optional<std::string> note = std::move(tab->pending_note);
    tab->pending_note.reset();
    if (!tab->is_private) (void)record_visit(state.storage, tab->url, tab_display_title(*tab));
    // TODO(privacy scripts): cookie banners, link cleaning and ad hiding run here.
    if (note) show_toast_in_tab(state.window.tabs, event.tab, *note);
    if (tab->webview && std::abs(tab->zoom - 1.0) > std::numeric_limits<double>::epsilon())
      tab->webview->set_zoom(tab->zoom);
    refresh_chrome_for_tab(state, event.tab);
    return;
  }
  if (finished && event.url.starts_with("blob:")) {
    if (tab) tab->loading = false;
    push_tab_strip(state);
  }
}

void handle_title_changed(ShellState& state, const user_event::TitleChanged& event) {
  Tab* tab = find_tab(state.window.tabs, event.tab);
  if (!tab || tab->url.starts_with("about:") || (tab->qev_target && !tab->qev_app)) return;
  if (!trim_unicode_whitespace(event.title).empty() && event.title != "about:blank") tab->title = event.title;
  refresh_chrome_for_tab(state, event.tab);
}

void handle_tab_request(ShellState& state, user_event::TabRequestEvent& event) {
  if (auto* audio = std::get_if<tab_request::AudioChanged>(&event.request)) {
    if (Tab* tab = find_tab(state.window.tabs, event.tab)) tab->audible = audio->audible;
    push_tab_strip(state);
    return;
  }
  if (auto* failed = std::get_if<tab_request::LoadFailed>(&event.request)) {
    ++state.nav_serial;
    Tab* tab = find_tab(state.window.tabs, event.tab);
    if (!tab) return;
    tab->load_serial = state.nav_serial;
    tab->page_serial = state.nav_serial;
    tab->qev_target.reset();
    tab->qev_endpoint.reset();
    tab->qev_listing.reset();
    tab->qev_app.reset();
    tab->title.reset();
    tab->loading = false;
    tab->url = failed->url;
    write_internal_page(state, event.tab, render_load_error_page(failed->url, failed->kind));
    refresh_chrome_for_tab(state, event.tab);
    return;
  }
  // TODO(tab requests): fullscreen, qev: addresses, external links, new
  // windows and permission prompts.
}

}  // namespace velmorin
