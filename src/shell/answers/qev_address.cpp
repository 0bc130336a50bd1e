#include "shell/answers/qev_address.h"

#include <fmt/format.h>

#include <utility>

#include "answers/conversation_page.h"
#include "answers/name_lookup.h"
#include "base/thread.h"
#include "base/unicode.h"
#include "pages/address_input.h"
#include "shell/answers/qev_probe.h"
#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

namespace {

// A new QEV request of the tab: a fresh serial, the address shown, the spinner on.
std::uint64_t begin_qev_request(ShellState& state, std::uint32_t tab_id, const std::string& target) {
  // The counter belongs to the whole shell, not to the tab, so requests of different tabs get
  // different serials too. An answer meant for the tab's previous page then fails the comparison
  // in asking_tab. If the tab is gone, the serial is still returned and the caller still starts
  // its worker.
  const std::uint64_t serial = ++state.nav_serial;
  if (Tab* tab = find_tab(state.window.tabs, tab_id)) {
    tab->load_serial = serial;
    tab->https_stop_url.reset();
    tab->pending_question.reset();
    tab->qev_app.reset();
    tab->qev_target = target;
    tab->url = "qev://" + target;
    tab->loading = true;
  }
  refresh_chrome_for_tab(state, tab_id);
  return serial;
}

}  // namespace

std::uint64_t elapsed_ms_since(std::chrono::steady_clock::time_point started) {
  // The steady clock doesn't run backwards, so the cast to unsigned can't wrap. Fractions are cut
  // off: 1.9 ms counts as 1.
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
          .count());
}

UserEvent qev_site_event(const std::string& target, qev::ResolvedSite site, std::uint64_t serial,
                         std::uint32_t tab_id, std::string page_console_line, std::string app_console_line) {
  // An app takes precedence: no conversation page is rendered for such a site, and the page's
  // console line goes unused.
  if (site.metadata.app) {
    user_event::QevAppUrl app;
    app.target = target;
    app.app_url = resolve_site_link(site.site_url, site.metadata.app->url);
    app.console_line = std::move(app_console_line);
    app.endpoint = std::move(site.endpoint);
    app.listing = std::move(site.registry);
    app.serial = serial;
    app.tab = tab_id;
    return app;
  }
  user_event::QevPage page;
  page.target = target;
  // Rendering reads the metadata and the registry listing, so it comes before the lines that move
  // parts of them into the event.
  page.html = render_qev_conversation_page(site.metadata, target, site.registry);
  page.capabilities = std::move(site.metadata.supports);
  page.console_line = std::move(page_console_line);
  page.title = site.metadata.site.name;
  page.endpoint = std::move(site.endpoint);
  page.listing = std::move(site.registry);
  page.serial = serial;
  page.tab = tab_id;
  page.found = true;
  return page;
}

void open_qev_address(ShellState& state, std::uint32_t tab_id, const std::string& target) {
  if (is_qev_name_label(target)) {
    // The false means the name wasn't typed as such, so a failed lookup is posted without asking
    // for the web fallback.
    start_qev_lookup(state, tab_id, target, false);
    return;
  }
  const std::uint64_t serial = begin_qev_request(state, tab_id, target);
  // The thread gets copies only; start_worker ends the program when no thread can be made.
  start_worker([proxy = state.proxy, target, serial, tab_id] {
    run_qev_resolve_thread(proxy, target, serial, tab_id);
  });
}

void run_qev_resolve_thread(ShellProxy proxy, std::string target, std::uint64_t serial,
                            std::uint32_t tab_id) {
  const auto started = std::chrono::steady_clock::now();
  auto site = qev::resolve_qev_target(target);
  const std::uint64_t ms = elapsed_ms_since(started);
  if (site) {
    // Both console lines are written before the call because qev_site_event makes the choice
    // between page and app, and `site`, which they read, is moved into it.
    const std::string page_line =
        fmt::format("discover qev://{} \u2192 {} \u00b7 {} capabilities \u00b7 {} ms", target,
                    site->metadata.site.name, site->metadata.capabilities.size(), ms);
    const std::string app_line = fmt::format("discover qev://{} \u2192 app \u00b7 {} ms", target, ms);
    (void)proxy.post(qev_site_event(target, std::move(*site), serial, tab_id, page_line, app_line));
    return;
  }
  user_event::QevPage page;
  const std::string failure = site.error().display();
  page.html = render_not_qev_site_page(target, failure);
  page.console_line = fmt::format("discover qev://{} failed \u00b7 {} ms \u00b7 {}", target, ms, failure);
  // The target is moved only now, since the page's text and console line above still read it.
  page.target = std::move(target);
  page.serial = serial;
  page.tab = tab_id;
  (void)proxy.post(std::move(page));
}

void start_qev_lookup(ShellState& state, std::uint32_t tab_id, const std::string& name, bool typed) {
  // The tab and the worker get the same lowered name. asking_tab later compares the two exactly,
  // so a name kept as "Example" on one side and "example" on the other would lose its answers.
  const std::string lower = ascii_lower(name);
  const std::uint64_t serial = begin_qev_request(state, tab_id, lower);
  start_worker([proxy = state.proxy, lower, serial, tab_id, typed] {
    run_qev_lookup_thread(proxy, lower, serial, tab_id, typed);
  });
}

void run_qev_lookup_thread(ShellProxy proxy, std::string name, std::uint64_t serial, std::uint32_t tab_id,
                           bool typed) {
  const auto started = std::chrono::steady_clock::now();
  QevLookupResult result = lookup_qev_name(name);
  const std::uint64_t ms = elapsed_ms_since(started);
  // The audit lines are posted whether or not the lookup found a site.
  for (AuditLine& line : result.audit_lines)
    (void)proxy.post(user_event::QevAudit{std::move(line.detail), std::move(line.kind), tab_id});
  if (auto* site = std::get_if<qev::ResolvedSite>(&result.outcome)) {
    // An endpoint without an IP is marked "(direct)": send_qev_query then contacts the site by its
    // target and not through the endpoint.
    const char* route = site->endpoint.ip ? "" : " (direct)";
    const std::string page_line =
        fmt::format("discover qev://{}{} \u2192 {} \u00b7 {} capabilities \u00b7 {} ms", name, route,
                    site->metadata.site.name, site->metadata.capabilities.size(), ms);
    const std::string app_line = fmt::format("discover qev://{}{} \u2192 app \u00b7 {} ms", name, route, ms);
    (void)proxy.post(qev_site_event(name, std::move(*site), serial, tab_id, page_line, app_line));
    return;
  }
  auto& failure = std::get<QevLookup>(result.outcome);
  user_event::QevLookupFailed failed;
  // The label is made from `failure` before it is moved into the event below.
  failed.console_line =
      fmt::format("lookup qev://{} \u2192 {} \u00b7 {} ms", name, lookup_failure_label(failure), ms);
  failed.name = std::move(name);
  failed.outcome = std::move(failure);
  failed.serial = serial;
  failed.tab = tab_id;
  failed.web_fallback = typed;
  (void)proxy.post(std::move(failed));
}

}  // namespace velmorin
