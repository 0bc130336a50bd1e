#include "shell/tabs/navigation.h"

#include <utility>

#include "base/escape.h"
#include "base/overloaded.h"
#include "base/unicode.h"
#include "pages/address_input.h"
#include "privacy/tracking_params.h"
#include "profile/file_access.h"
#include "profile/file_urls.h"
#include "profile/search.h"
#include "shell/core/document_on_screen.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/new_tab_start.h"
#include "shell/tabs/page_states.h"
#include "shell/window/chrome_updates.h"
#include "storage/storage.h"

namespace velmorin {

namespace {

void open_qev(ShellState& state, std::uint32_t tab_id, const std::string& target) {
  if (state.hooks.open_qev_address) state.hooks.open_qev_address(state, tab_id, target);
}

// A host name typed while answers come first: the tab shows the host as
// loading while the probe asks it; its result carries this load's serial.
void probe_bare_host(ShellState& state, std::uint32_t tab_id, const std::string& host) {
  const std::uint64_t serial = ++state.nav_serial;
  if (Tab* tab = find_tab(state.window.tabs, tab_id)) {
    tab->load_serial = serial;
    tab->url = host;
    tab->loading = true;
  }
  push_tab_strip(state);
  refresh_chrome_for_tab(state, tab_id);
  if (state.hooks.start_qev_probe) state.hooks.start_qev_probe(state, tab_id, host, serial);
}

// "@site question": asked in place when the tab already shows that site's
// conversation, else the site opens and the question waits for its page.
void ask_site(ShellState& state, std::uint32_t tab_id, const nav_input::Ask& ask) {
  const Tab* tab = find_tab(state.window.tabs, tab_id);
  if (tab && !tab->qev_app && !tab->https_stop_url && tab->qev_target &&
      ascii_lower(*tab->qev_target) == ascii_lower(ask.site)) {
    eval_in_tab(state.window.tabs, tab_id, "window.askText&&askText(" + quote_js_string(ask.question) + ");");
    return;
  }
  open_qev(state, tab_id, ask.site);
  if (Tab* opened = find_tab(state.window.tabs, tab_id)) opened->pending_question = ask.question;
}

std::string about_page_or_new_tab(std::string_view text) {
  return std::string(canonical_about_url(text).value_or("about:newtab"));
}

void open_other_text(ShellState& state, std::uint32_t tab_id, const std::string& text) {
  if (state.prefs.web_search)
    navigate_tab_to(state, tab_id, build_search_url(state.prefs, text), std::nullopt);
  else
    show_not_an_address_page(state, tab_id, text);
}

}  // namespace

void navigate_tab(ShellState& state, std::uint32_t tab_id, const std::string& text) {
  if (is_velmorin_url(text)) {
    if (state.hooks.open_account_link) state.hooks.open_account_link(state, text);
    return;
  }
  using namespace nav_input;
  std::visit(Overloaded{
                 [](const Empty&) {},
                 [&](const About& about) { show_about_page(state, tab_id, about.url); },
                 [&](const QevAddress& qev) { open_qev(state, tab_id, qev.target); },
                 [&](const Url& url) { navigate_tab_to(state, tab_id, url.url, std::nullopt); },
                 [&](const BareHost& host) { probe_bare_host(state, tab_id, host.host); },
                 [&](const Ask& ask) { ask_site(state, tab_id, ask); },
                 [&](const QevName& name) {
                   if (state.hooks.start_qev_lookup)
                     state.hooks.start_qev_lookup(state, tab_id, name.name, true);
                 },
                 [&](const Text& other) { open_other_text(state, tab_id, other.text); },
             },
             classify_address_input(text, state.prefs.qev_first));
}

void navigate_tab_to(ShellState& state, std::uint32_t tab_id, const std::string& requested,
                     std::optional<std::string> note) {
  std::string url = requested;
  if (state.prefs.strip_tracking_params)
    if (auto stripped = strip_tracking_params(url)) url = std::move(*stripped);
  ++state.nav_serial;
  if (Tab* tab = find_tab(state.window.tabs, tab_id)) {
    tab->pending_question.reset();
    tab->load_serial = state.nav_serial;
    tab->https_stop_url.reset();
    tab->qev_target.reset();
    tab->qev_app.reset();
    tab->title.reset();
    tab->url = url;
    tab->pending_note = std::move(note);
    tab->loading = true;
    grant_file_navigation(*tab->file_access, is_file_url(url));
    // The load replaces a shell page still loading: what was queued for
    // that page must not reach the web page.
    tab->pending_scripts.clear();
    tab->shell_page_pending = false;
    // A new tab still waiting for the chrome gets its view now.
    if (!tab->webview) start_held_tab(state, tab_id);
    tab->user_load.reset();
    if (tab->webview) {
      tab->webview->load_url(url);
      tab->user_load = UserLoad{url, tab->webview->load_generation()};
    }
  }
  refresh_chrome_for_tab(state, tab_id);
}

void restart_load_held_by_page(ShellState& state, std::uint32_t tab_id, std::uint64_t generation) {
  Tab* tab = find_tab(state.window.tabs, tab_id);
  // Only the load the user asked for last, still waiting for its document
  // and named in the bar: a page's own navigations never end a process.
  if (!tab || !tab->webview || !tab->user_load || !tab->loading || !shell_load_under_way(*tab) ||
      tab->user_load->generation != generation || tab->webview->load_generation() != generation ||
      tab->user_load->url != tab->url)
    return;
  const std::string url = std::exchange(tab->user_load, std::nullopt)->url;
  tab->webview->end_page_process();
  tab->webview->load_url(url);
}

void go_back_forward(ShellState& state, int delta) {
  Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  if (!tab) return;
  // Past the states a page added without the user acting on it: one press
  // leaves a page that floods its history.
  const int steps = user_steps(tab->history, delta);
  if (steps == 0) return;
  if (step_through_page_states(state, *tab, steps)) return;
  // The entry about to open is already listed: the move sets the skip flag
  // so that its push is swallowed.
  const auto entry = move_in_nav_history(tab->history, steps);
  if (!entry) return;
  const std::uint32_t id = tab->id;
  switch (entry->kind) {
    case NavEntryKind::Qev:
      open_qev(state, id, entry->text);
      return;
    case NavEntryKind::Web:
      navigate_tab_to(state, id, entry->text, std::nullopt);
      return;
    case NavEntryKind::About:
      // The skip flag takes this push; show_about_page's own push repeats the
      // current entry and adds nothing.
      push_nav_entry(tab->history, {NavEntryKind::About, entry->text});
      show_about_page(state, id, about_page_or_new_tab(entry->text));
      return;
    case NavEntryKind::NotAnAddress:
      navigate_tab(state, id, entry->text);
      return;
  }
}

void reload_tab(ShellState& state) {
  reload_tab(state, state.window.active_tab);
}

void reload_tab(ShellState& state, std::uint32_t id) {
  Tab* tab = find_tab(state.window.tabs, id);
  if (!tab) return;
  if (tab->qev_target && !tab->qev_app) {
    tab->turns.clear();
    const std::string target = *tab->qev_target;
    open_qev(state, id, target);
  } else if (tab->url.starts_with("about:")) {
    show_about_page(state, id, about_page_or_new_tab(tab->url));
  } else if (tab->page_serial && *tab->page_serial == tab->load_serial) {
    const std::string text = tab->url;
    navigate_tab(state, id, text);
  } else if (tab->webview) {
    tab->webview->reload();
  }
}

void record_tab_visit(ShellState& state, std::uint32_t tab_id, const std::string& url,
                      const std::string& title) {
  const Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab || tab->is_private) return;
  (void)record_visit(state.storage, url, title);
}

std::optional<std::string> build_site_action_url(std::string_view kind, const Tab& tab) {
  // The panel's buttons act on the document it described: the one on screen.
  const DocumentOnScreen shown = document_on_screen(tab);
  if (kind == "https") {
    if (!shown.url.starts_with("http://")) return std::nullopt;
    return "https://" + shown.url.substr(7);
  }
  if (kind == "web") {
    const std::optional<std::string>& target = shown.qev_target;
    if (!target || target->find('.') == std::string::npos) return std::nullopt;
    return "https://" + target->substr(0, target->find('/'));
  }
  return std::nullopt;
}

}  // namespace velmorin
