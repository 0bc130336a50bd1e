#include "shell/chrome/page_messages.h"

#include "base/unicode.h"
#include "pages/address_input.h"
#include "profile/file_urls.h"
#include "shell/answers/qev_address.h"
#include "shell/chrome/commands.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/internal_pages.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/site_info.h"

namespace velmorin {

namespace {

bool from_shell_written_document(const user_event::PageMessage& message) {
  const std::string_view sender = message.page_url;
  return message.main_frame && !sender.starts_with("http://") && !sender.starts_with("https://") &&
         !is_file_url(sender);
}

bool shows_about_page(const Tab& tab) {
  return tab.url.starts_with("about:");
}

// A shell-written page shown again: typed text and failed loads go through the
// address bar once more; an about: page is drawn afresh.
void reload_shell_page(ShellState& state, const Tab& tab) {
  const std::uint32_t tab_id = tab.id;
  if (shows_generated_page(state, tab_id)) {
    navigate_tab(state, tab_id, std::string(tab.url));
    return;
  }
  if (shows_about_page(tab))
    show_about_page(state, tab_id, std::string(canonical_about_url(tab.url).value_or("about:newtab")));
}

void open_from_page(ShellState& state, const Tab& tab, std::string_view address) {
  const std::string url(trim_unicode_whitespace(address));
  if (url.starts_with("qev://")) {
    std::string target = url.substr(6);
    while (target.ends_with('/')) target.pop_back();
    open_qev_address(state, tab.id, target);
  } else if (url.starts_with("http://") || url.starts_with("https://") ||
             (is_file_url(url) && shows_about_page(tab))) {
    navigate_tab_to(state, tab.id, url, std::nullopt);
  }
}

}  // namespace

void handle_page_message(ShellState& state, const user_event::PageMessage& message) {
  const Tab* tab = find_tab(state.window.tabs, message.tab);
  if (!tab) return;
  const std::string_view body = message.body;
  // Only the keyboard bridge in the shell's world gets "key:" this far.
  if (body.starts_with("key:")) {
    run_command(state, body.substr(4));
    return;
  }
  if (body.starts_with("site-act:")) {
    if (message.main_frame) act_on_site_info(state, message.tab, std::string(body.substr(9)));
    return;
  }
  if (!from_shell_written_document(message)) return;
  if (body == "reload") {
    reload_shell_page(state, *tab);
  } else if (body.starts_with("go:")) {
    if (shows_about_page(*tab) || shows_generated_page(state, message.tab))
      navigate_tab(state, message.tab, std::string(body.substr(3)));
  } else if (body.starts_with("open:")) {
    open_from_page(state, *tab, body.substr(5));
  }
  // TODO(page messages): settings, lists, sign-in, sync and the other pages'
  // messages arrive with those pages.
}

}  // namespace velmorin
