#include "shell/tabs/tab_events.h"

#include <cmath>
#include <limits>
#include <utility>

#include "base/escape.h"
#include "base/overloaded.h"
#include "base/unicode.h"
#include "pages/url_origin.h"
#include "privacy/ad_hiding.h"
#include "privacy/https_stop_page.h"
#include "profile/audit_log.h"
#include "profile/file_access.h"
#include "profile/file_urls.h"
#include "shell/core/assets.h"
#include "shell/core/document_on_screen.h"
#include "shell/core/shell_state.h"
#include "shell/core/side_tables.h"
#include "shell/privacy/blocker_wiring.h"
#include "shell/tabs/external_links.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/page_protections.h"
#include "shell/tabs/page_tools.h"
#include "shell/tabs/permission_prompts.h"
#include "shell/tabs/shown_document.h"
#include "shell/tabs/tab_operations.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"
#include "shell/window/fullscreen.h"
#include "shell/window/page_keyboard.h"
#include "shell/window/windows.h"
#include "storage/storage.h"

namespace velmorin {

namespace {

constexpr Color kWhite{255, 255, 255, 255};

// Web pages and local files; every other page of a tab is written by the shell.
bool is_engine_loaded_url(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://") || is_file_url(url);
}

void handle_fullscreen_request(ShellState& state, std::uint32_t tab_id, bool on) {
  BrowserWindow& window = state.window;
  if (on) {
    if (window.active_tab != tab_id) {
      // A background tab cannot hold the window: its page is told to leave.
      ask_page_to_leave_fullscreen(state, tab_id);
      return;
    }
    const bool already = window.page_fullscreen_tab.has_value();
    window.page_fullscreen_tab = tab_id;
    if (already) return;
    window.fullscreen_before_page = window.fullscreen;
    if (!window.fullscreen) set_window_fullscreen(state, true);
    return;
  }
  if (window.page_fullscreen_tab == tab_id) {
    window.page_fullscreen_tab.reset();
    apply_page_fullscreen(state);
  } else if (window.fullscreen && window.native_window) {
    window.native_window->set_fullscreen(true);
  }
}

// The engine reported this at `generation`: a load the shell started in the
// tab since then has the last word.
bool superseded_by_shell_load(const Tab& tab, std::uint64_t generation) {
  return tab.webview && tab.webview->load_generation() != generation;
}

// The blank document a tab's view starts with before its first page, which
// is no page of its own (a page of the shell's is written into one).
bool is_blank_start(const Tab& tab, const std::string& url) {
  return url == "about:blank" && !tab.shell_page_pending;
}

}  // namespace

void handle_navigation_committed(ShellState& state, const user_event::NavigationCommitted& event) {
  Tab* tab = find_tab(state.window.tabs, event.tab);
  // A load the shell started since replaces this document; the tab already says so.
  if (tab && superseded_by_shell_load(*tab, event.generation)) return;
  // The shell's own pages are written into about:blank; neither they nor
  // data: documents change the tab's address or history. The test is
  // exact: "ABOUT:BLANK" is an address like any other.
  if (tab && !is_blank_start(*tab, event.url)) new_tab_load_settled(state, event.tab);
  if (event.url == "about:blank" || event.url.starts_with("data:")) {
    if (tab && tab->shell_page_pending) {
      // The pop-ups were the replaced page's to offer.
      tab->blocked_popups.clear();
      remember_shown_document(*tab);
      // The chip and the titles describe the page now that it is in.
      mark_tab_changed(state, event.tab);
    }
    return;
  }
  if (tab) {
    // What waits for a document to be ready was meant for one before this
    // (a site panel describes the page it was asked over): it reaches no other.
    tab->pending_shell_data.clear();
    tab->autofill = {};
    tab->visit_untitled = false;
    tab->https_stop_url.reset();
    tab->not_loaded.reset();
    tab->shell_page_secret.clear();
    tab->shell_page_html.clear();
    tab->blocked_popups.clear();
    tab->blocked_requests = 0;
    tab->page_consent_recorded = false;
    // A new document has no title until it names itself, inside the answers site too.
    tab->title.reset();
    const bool inside_answers_site = tab->qev_app && url_is_inside_origin(event.url, *tab->qev_app);
    if (!inside_answers_site) {
      tab->qev_app.reset();
      tab->qev_target.reset();
      tab->qev_endpoint.reset();
      tab->qev_listing.reset();
      tab->url = event.url;
      // The engine's own back or forward (a page's history.back()) onto the
      // tab's entry beside: the tab steps there too, so that its Forward
      // comes back and its Back does not return to the page just left.
      if (!step_to_document_beside(tab->history, event.engine_step, event.url)) {
        // A page that sends itself on with no user action keeps no stop of
        // the user's Back on the way, unless the user worked in it.
        const NavHistory& history = tab->history;
        if (event.page_started_without_gesture && !event.user_acted_on_state_left &&
            history.index < history.entries.size() && history.entries[history.index].text != event.url)
          mark_left_without_gesture(tab->history);
        push_nav_entry(tab->history, {NavEntryKind::Web, event.url});
      }
      mark_new_document(tab->history);
    }
    if (tab->webview) tab->webview->set_background(kWhite);
    remember_shown_document(*tab);
  }
  eval_in_console_panel(
      state, "window.__addEntry&&__addEntry('net'," + quote_js_string("navigate " + event.url) + ");");
  mark_tab_changed(state, event.tab);
}

void handle_load_stopped(ShellState& state, const user_event::LoadStopped& event) {
  Tab* tab = find_tab(state.window.tabs, event.tab);
  if (!tab) return;
  // A load the shell started since goes on; the tab names that one.
  if (superseded_by_shell_load(*tab, event.generation)) return;
  if (!is_blank_start(*tab, event.url)) new_tab_load_settled(state, event.tab);
  return_to_shown_document(*tab);
  mark_tab_changed(state, event.tab);
}

void handle_load_resumed(ShellState& state, const user_event::LoadResumed& event) {
  Tab* tab = find_tab(state.window.tabs, event.tab);
  if (!tab || superseded_by_shell_load(*tab, event.generation)) return;
  if (!resume_given_up_load(*tab)) return;
  if (tab->shell_page_pending) write_internal_page_again(state, event.tab);
  mark_tab_changed(state, event.tab);
}

void handle_page_load(ShellState& state, const user_event::PageLoad& event) {
  const bool finished = event.phase == 1;
  Tab* tab = find_tab(state.window.tabs, event.tab);
  if (tab && finished && !tab->ready && !is_file_url(event.url) &&
      !(tab->shell_page_pending && !event.url.starts_with("about:"))) {
    tab->ready = true;
    tab->shell_page_pending = false;
    std::vector<std::string> scripts = std::move(tab->pending_scripts);
    tab->pending_scripts.clear();
    std::vector<ShellScriptData> deliveries = std::move(tab->pending_shell_data);
    tab->pending_shell_data.clear();
    if (tab->webview) {
      for (const std::string& script : scripts) tab->webview->evaluate_script(script);
      for (const ShellScriptData& data : deliveries)
        tab->webview->deliver_to_shell_script(data.channel, data.data);
    }
    for (const std::string& toast : std::exchange(tab->pending_toasts, {}))
      show_toast_in_tab(state, event.tab, toast);
  }
  if (tab) note_tab_file_page(*tab->file_access, event.url);

  const bool web = is_engine_loaded_url(event.url);
  if (web) {
    if (!finished) {
      if (tab) tab->loading = true;
      mark_tab_changed(state, event.tab);
      return;
    }
    if (!tab) return;
    tab->loading = false;
    std::optional<std::string> note = std::move(tab->pending_note);
    tab->pending_note.reset();
    if (!tab->is_private) {
      // The address with its own title: never another document's.
      (void)record_visit(state.storage, tab->url, display_title_of(tab->url, tab->title));
      tab->visit_untitled = !tab->title;
    }
    if (!is_file_url(event.url)) start_privacy_scripts(state, event.tab, event.url);
    if (note) show_toast_in_tab(state, event.tab, *note);
    if (tab->webview && std::abs(tab->zoom - 1.0) > std::numeric_limits<double>::epsilon())
      tab->webview->set_zoom(tab->zoom);
    mark_tab_changed(state, event.tab);
    return;
  }
  if (finished && event.url.starts_with("blob:")) {
    if (tab) tab->loading = false;
    mark_tab_changed(state, event.tab);
  }
}

void handle_title_changed(ShellState& state, const user_event::TitleChanged& event) {
  Tab* tab = find_tab(state.window.tabs, event.tab);
  if (!tab) return;
  // The title is the document on screen's: a load of the shell's under way
  // keeps its own (none, or the one the shell gave its page).
  const DocumentOnScreen named = document_naming_tab(*tab);
  if (named.url.starts_with("about:") || (named.qev_target && !named.qev_app)) return;
  // A page that blanks its title keeps the last one it had; a new document
  // starts without one when it commits.
  if (!trim_unicode_whitespace(event.title).empty() && event.title != "about:blank") {
    if (!named_by_document_shown(*tab)) tab->title = event.title;
    tab->shown.title = event.title;
    // Many pages name themselves only after they finish loading.
    if (tab->visit_untitled && !tab->is_private)
      (void)retitle_latest_visit(state.storage, named.url, display_title_of(named.url, named.title));
    tab->visit_untitled = false;
  }
  mark_tab_changed(state, event.tab);
}

void handle_tab_request(ShellState& state, user_event::TabRequestEvent& event) {
  namespace tr = tab_request;
  const std::uint32_t tab_id = event.tab;
  std::visit(Overloaded{
                 [&](tr::Fullscreen& r) { handle_fullscreen_request(state, tab_id, r.on); },
                 [&](tr::QevAddress& r) {
                   if (state.hooks.open_qev_address) state.hooks.open_qev_address(state, tab_id, r.address);
                 },
                 [&](tr::ExternalLink& r) { handle_external_link(state, tab_id, r.url, r.document_url); },
                 [&](tr::NewWindow& r) { open_page_new_window(state, tab_id, r.url, r.user_inputs); },
                 [&](tr::Permission& r) { queue_permission(state, std::move(r.request), tab_id); },
                 [&](tr::PermissionQueue&) { run_permission_prompts(state); },
                 [&](tr::AudioChanged& r) {
                   if (Tab* tab = find_tab(state.window.tabs, tab_id)) tab->audible = r.audible;
                   mark_tab_changed(state, tab_id);
                 },
                 [&](tr::LoadFailed& r) {
                   show_load_error_page(state, tab_id, r.url, r.kind, r.certificate_problems);
                 },
                 [&](tr::RequestBlocked&) {
                   if (Tab* tab = find_tab(state.window.tabs, tab_id)) ++tab->blocked_requests;
                 },
                 [&](tr::PopupBlocked& r) { note_blocked_popup(state, tab_id, r.url); },
                 [&](tr::PageUnresponsive& r) { restart_load_held_by_page(state, tab_id, r.generation); },
                 [&](tr::FindCount& r) {
                   // A count that arrives after the bar closed belongs to no query.
                   if (state.window.find_open) show_find_count(state, tab_id, r.matches);
                 },
             },
             event.request);
}

void open_page_new_window(ShellState& state, std::uint32_t tab_id, const std::string& url,
                          std::uint64_t user_inputs) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab) return;
  // One act of the user's gives the page one new tab: whatever else it opens
  // in the same handler is a pop-up the user did not ask for.
  if (tab->new_tab_act == user_inputs) {
    note_blocked_popup(state, tab_id, url);
    return;
  }
  tab->new_tab_act = user_inputs;
  open_url_in_new_tab(state, tab_id, url);
}

void note_blocked_popup(ShellState& state, std::uint32_t tab_id, const std::string& url) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab || !remember_blocked_popup(tab->blocked_popups, url)) return;
  // A page can try pop-ups as fast as it likes.
  mark_tab_changed(state, tab_id);
}

void handle_https_only_stop(ShellState& state, const user_event::HttpsOnlyStop& event) {
  ++state.nav_serial;
  if (Tab* tab = find_tab(state.window.tabs, event.tab)) {
    tab->load_serial = state.nav_serial;
    tab->https_stop_url = event.url;
    tab->not_loaded = PageNotLoaded{PageNotLoaded::Why::StoppedByHttpsOnly};
    tab->qev_target.reset();
    tab->qev_endpoint.reset();
    tab->qev_app.reset();
    tab->title.reset();
    tab->loading = false;
    tab->url = event.url;
    push_nav_entry(tab->history, {NavEntryKind::Web, event.url});
  }
  write_internal_page(state, event.tab, render_https_stop_page(event.url));
  refresh_chrome_for_tab(state, event.tab);
}

void handle_block_lists_updated(ShellState& state, const user_event::BlockListsUpdated& event) {
  for (const std::string& line : event.update.lines) append_audit_entry("lists", line);
  if (!event.update.updated) return;
  reset_hiding_map();
  apply_shell_blocker_lists(state);
}

}  // namespace velmorin
