/*
 * Applies what lookup workers found to the tab that asked. The page, app and fallback handlers
 * write their audit entry before they compare serials, so a contact that took place is recorded
 * even when its result is dropped; a failed lookup writes only its console line that early. Past
 * the check, the page, app and failure paths set the tab's site fields and history before they
 * show anything, then bring the chrome up to date. The fallback, and a failed lookup that turns
 * into a search, hand the tab to ordinary navigation instead.
 */
#include "shell/answers/worker_results.h"

#include <fmt/format.h>

#include "answers/lookup_report.h"
#include "base/escape.h"
#include "pages/url_origin.h"
#include "profile/search.h"
#include "shell/answers/qev_question.h"
#include "shell/answers/qev_shell_text.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

namespace {

// The endpoint tells the three outcomes apart: none means no answer, one with an ip came through
// the registry, and one without an ip was reached directly by host name.
std::string page_audit_detail(const user_event::QevPage& event) {
  if (!event.endpoint) return fmt::format("Tried qev://{} \u2014 no QEV answer", event.target);
  if (event.endpoint->ip)
    return fmt::format("Looked up qev://{} in the signed registry and fetched its QEV page from {}",
                       event.target, *event.endpoint->ip);
  return fmt::format("Fetched the QEV page of qev://{} (direct host, over DNS)", event.target);
}

}  // namespace

Tab* tab_for_worker_result(ShellState& state, std::uint32_t tab_id, std::uint64_t serial) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  // A worker started at serial 7 gets null once the tab has gone on to serial 8, just as it does
  // for a closed tab.
  if (!tab || tab->load_serial != serial) return nullptr;
  return tab;
}

void handle_qev_page(ShellState& state, user_event::QevPage& event) {
  // The audit kind hangs on how the console line begins, so rewording that prefix where the event
  // is built would file probes under "qev".
  if (event.console_line.starts_with("probe"))
    audit_qev_contact(state, event.tab, "probe",
                      fmt::format("Checked {} for a QEV site (QEV-first) \u2014 found one", event.target));
  else
    audit_qev_contact(state, event.tab, "qev", page_audit_detail(event));
  Tab* tab = tab_for_worker_result(state, event.tab, event.serial);
  if (!tab) return;
  tab->qev_endpoint = event.endpoint;
  tab->qev_listing = event.listing;
  // This is why the event isn't const: its capabilities are gone after the move, while the fields
  // used further down are copied.
  tab->capabilities = std::move(event.capabilities);
  tab->qev_target = event.target;
  // A name that is no QEV site shows the browser's report in its place.
  tab->not_loaded =
      event.found ? std::nullopt : std::optional(PageNotLoaded{PageNotLoaded::Why::Unreachable});
  tab->title = event.title;
  tab->url = "qev://" + event.target;
  tab->loading = false;
  push_nav_entry(tab->history, {NavEntryKind::Qev, event.target});

  // Turns belong to one site. Another target clears them; the same target with turns left prepares
  // a restore call; a page that wasn't found restores nothing but keeps turns held for that
  // target.
  std::optional<std::string> restore;
  if (tab->conversation_site != event.target) {
    tab->turns.clear();
    tab->conversation_site = event.target;
  } else if (event.found && !tab->turns.empty()) {
    restore = "window.__qevRestore&&__qevRestore(" + exchanges_to_json(tab->turns) + ");";
  }
  // Taken out whether or not the site was found, so a question is asked at most once and can't
  // turn up on a later page.
  const std::optional<std::string> pending = std::exchange(tab->pending_question, std::nullopt);
  const std::string title = event.title.value_or(event.target);
  write_internal_page(state, event.tab, event.html);
  // Both scripts need the hooks of the page just written, so they come after it. Earlier turns go
  // in first, so that the pending question follows them.
  if (restore) eval_in_tab(state.window.tabs, event.tab, *restore);
  if (event.found && pending)
    eval_in_tab(state.window.tabs, event.tab, "window.askText&&askText(" + quote_js_string(*pending) + ");");
  if (event.found) record_tab_visit(state, event.tab, "qev://" + event.target, title);
  add_qev_console_line(state, event.console_line);
  follow_in_chrome(state, event.tab, PageFocus::Leave);
}

void handle_qev_app_url(ShellState& state, const user_event::QevAppUrl& event) {
  audit_qev_contact(state, event.tab, "qev",
                    fmt::format("Looked up qev://{} \u2014 a live QEV app", event.target));
  Tab* tab = tab_for_worker_result(state, event.tab, event.serial);
  if (!tab) return;
  tab->qev_endpoint = event.endpoint;
  tab->qev_listing = event.listing;
  tab->qev_target = event.target;
  tab->url = "qev://" + event.target;
  // Only the origin of the app's address is kept. While it is set, the autofill gate offers this
  // tab nothing.
  tab->qev_app = std::string(url_origin(event.app_url));
  push_nav_entry(tab->history, {NavEntryKind::Qev, event.target});
  if (tab->webview) tab->webview->load_url(event.app_url);
  record_tab_visit(state, event.tab, "qev://" + event.target, event.target);
  add_qev_console_line(state, event.console_line);
  refresh_chrome_for_tab(state, event.tab);
}

void handle_qev_fallback_url(ShellState& state, const user_event::QevFallbackUrl& event) {
  audit_qev_contact(
      state, event.tab, "probe",
      fmt::format("Checked {} for a QEV site (QEV-first) \u2014 none, opened the web page", event.host));
  if (!tab_for_worker_result(state, event.tab, event.serial)) return;
  navigate_tab_to(state, event.tab, "https://" + event.host,
                  "No QEV site at " + event.host + " \u2014 opened the web page instead");
}

void handle_qev_lookup_failed(ShellState& state, const user_event::QevLookupFailed& event) {
  add_qev_console_line(state, event.console_line);
  if (!tab_for_worker_result(state, event.tab, event.serial)) return;
  std::optional<std::string> search;
  if (state.prefs.web_search) search = build_search_url(state.prefs, event.name);
  // All three must hold: the event allows a web fallback, web search is on, and the registry has
  // no such record. Any other outcome shows the report, which is given the search link, if there
  // is one.
  if (event.web_fallback && search && std::holds_alternative<NoRegistryRecord>(event.outcome)) {
    navigate_tab_to(state, event.tab, *search,
                    fmt::format("No QEV site found for {} \u2014 searched the web instead", event.name));
    return;
  }
  const std::string report = render_qev_lookup_report(event.name, event.outcome, search);
  // The serial check above has already found this tab, so the pointer can't be null here.
  Tab* tab = find_tab(state.window.tabs, event.tab);
  tab->qev_target.reset();
  tab->qev_endpoint.reset();
  tab->qev_listing.reset();
  tab->qev_app.reset();
  tab->not_loaded = PageNotLoaded{PageNotLoaded::Why::Unreachable};
  tab->title.reset();
  tab->pending_question.reset();
  tab->loading = false;
  tab->url = "qev://" + event.name;
  // Equal to the tab's load serial, as checked above, so the report counts as the page of this
  // load.
  tab->page_serial = event.serial;
  push_nav_entry(tab->history, {NavEntryKind::Qev, event.name});
  write_internal_page(state, event.tab, report);
  follow_in_chrome(state, event.tab, PageFocus::Leave);
}

// No serial check here: the entry records a contact, whatever the tab shows by now.
void handle_qev_audit(ShellState& state, const user_event::QevAudit& event) {
  audit_qev_contact(state, event.tab, event.kind, event.detail);
}

}  // namespace velmorin
