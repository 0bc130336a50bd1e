#include "shell/tabs/navigation.h"

#include "base/unicode.h"
#include "pages/address_input.h"
#include "profile/file_access.h"
#include "profile/file_urls.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/internal_pages.h"
#include "shell/window/chrome_updates.h"
#include "storage/storage.h"

namespace velmorin {

void navigate_tab(ShellState& state, std::uint32_t tab_id, const std::string& text) {
  // Until the answers side is here, a bare host loads as a web address and the
  // answers inputs show the not-an-address page.
  const NavInput input = classify_address_input(text, state.prefs.qev_first);
  if (const auto* about = std::get_if<nav_input::About>(&input)) {
    show_about_page(state, tab_id, about->url);
  } else if (const auto* url = std::get_if<nav_input::Url>(&input)) {
    navigate_tab_to(state, tab_id, url->url, std::nullopt);
  } else if (const auto* host = std::get_if<nav_input::BareHost>(&input)) {
    navigate_tab_to(state, tab_id, "https://" + host->host, std::nullopt);
  } else if (!std::holds_alternative<nav_input::Empty>(input)) {
    show_not_an_address_page(state, tab_id, std::string(trim_unicode_whitespace(text)));
  }
}

void navigate_tab_to(ShellState& state, std::uint32_t tab_id, const std::string& url,
                     std::optional<std::string> note) {
  // TODO(tracking parameters): strip_tracking_params when its setting is on.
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
    if (tab->webview) tab->webview->load_url(url);
  }
  refresh_chrome_for_tab(state, tab_id);
}

namespace {

void open_qev(ShellState& state, std::uint32_t tab_id, const std::string& target) {
  if (state.hooks.open_qev_address) state.hooks.open_qev_address(state, tab_id, target);
}

}  // namespace

void go_back_forward(ShellState& state, int delta) {
  Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  if (!tab) return;
  NavHistory& history = tab->history;
  const auto j = static_cast<std::int64_t>(history.index) + delta;
  if (j < 0 || j >= static_cast<std::int64_t>(history.entries.size())) return;
  history.index = static_cast<std::size_t>(j);
  // The entry about to load is already in the list: its push is swallowed.
  history.skip_next = true;
  const NavEntry entry = history.entries[history.index];
  const std::uint32_t id = tab->id;
  switch (entry.kind) {
    case NavAnswers:
      open_qev(state, id, entry.text);
      return;
    case NavWeb:
      navigate_tab_to(state, id, entry.text, std::nullopt);
      return;
    case NavInternal:
      // The skip flag takes this push; show_about_page's own push repeats the
      // current entry and adds nothing.
      push_nav_entry(history, NavInternal, entry.text);
      show_about_page(state, id, canonical_about_url(entry.text).value_or("about:newtab"));
      return;
    case NavNotAnAddress:
      navigate_tab(state, id, entry.text);
      return;
  }
}

void reload_tab(ShellState& state) {
  Tab* tab = find_tab(state.window.tabs, state.window.active_tab);
  if (!tab) return;
  const std::uint32_t id = tab->id;
  if (tab->qev_target && !tab->qev_app) {
    tab->turns.clear();
    const std::string target = *tab->qev_target;
    open_qev(state, id, target);
  } else if (tab->url.starts_with("about:")) {
    show_about_page(state, id, canonical_about_url(tab->url).value_or("about:newtab"));
  } else if (tab->page_serial && *tab->page_serial == tab->load_serial) {
    const std::string text = tab->url;
    navigate_tab(state, id, text);
  } else if (tab->webview) {
    tab->webview->evaluate_script("location.reload()");
  }
}

void record_tab_visit(ShellState& state, std::uint32_t tab_id, const std::string& url, const std::string& title) {
  const Tab* tab = find_tab(state.window.tabs, tab_id);
  if (!tab || tab->is_private) return;
  (void)record_visit(state.storage, url, title);
}

std::optional<std::string> build_site_action_url(std::string_view kind, const Tab& tab) {
  if (kind == "https") {
    if (!tab.url.starts_with("http://")) return std::nullopt;
    return "https://" + tab.url.substr(7);
  }
  if (kind == "web") {
    if (!tab.qev_target || tab.qev_target->find('.') == std::string::npos) return std::nullopt;
    return "https://" + tab.qev_target->substr(0, tab.qev_target->find('/'));
  }
  return std::nullopt;
}

}  // namespace velmorin
