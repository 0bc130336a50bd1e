#include "shell/tabs/navigation.h"

#include "base/unicode.h"
#include "pages/address_input.h"
#include "profile/file_access.h"
#include "profile/file_urls.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/internal_pages.h"
#include "shell/window/chrome_updates.h"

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

}  // namespace velmorin
