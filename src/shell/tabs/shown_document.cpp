#include "shell/tabs/shown_document.h"

namespace velmorin {

namespace {

ShownDocument what_tab_says(const Tab& tab) {
  return ShownDocument{tab.url,         tab.title,          tab.history,           tab.page_serial,
                       tab.load_serial, tab.https_stop_url, tab.qev_target,        tab.qev_endpoint,
                       tab.qev_listing, tab.qev_app,        tab.shell_page_secret, tab.not_loaded};
}

void say(Tab& tab, const ShownDocument& said) {
  tab.url = said.url;
  tab.title = said.title;
  tab.history = said.history;
  tab.page_serial = said.page_serial;
  tab.load_serial = said.load_serial;
  tab.https_stop_url = said.https_stop_url;
  tab.qev_target = said.qev_target;
  tab.qev_endpoint = said.qev_endpoint;
  tab.qev_listing = said.qev_listing;
  tab.qev_app = said.qev_app;
  tab.shell_page_secret = said.shell_page_secret;
  tab.not_loaded = said.not_loaded;
}

}  // namespace

void return_to_shown_document(Tab& tab) {
  tab.given_up = GivenUpLoad{what_tab_says(tab), tab.pending_scripts, tab.pending_toasts, tab.pending_shell_data,
                             tab.pending_note,   tab.shell_page_pending, tab.ready,
                             tab.loading};
  tab.loading = false;
  tab.pending_note.reset();
  // Queued for a page that never came: the document on screen may be anyone's.
  if (tab.shell_page_pending) {
    tab.shell_page_pending = false;
    tab.pending_scripts.clear();
    tab.pending_shell_data.clear();
    tab.pending_toasts.clear();
    tab.ready = true;
  }
  // A tab that never showed a document (one restored from the last session,
  // say) keeps its address and history: there is nothing to go back to.
  if (tab.shown.url.empty()) return;
  say(tab, tab.shown);
}

void remember_shown_document(Tab& tab) {
  tab.shown = what_tab_says(tab);
  tab.given_up.reset();
}

bool resume_given_up_load(Tab& tab) {
  if (!tab.given_up) return false;
  GivenUpLoad load = std::move(*tab.given_up);
  tab.given_up.reset();
  say(tab, load.said);
  tab.pending_scripts = std::move(load.pending_scripts);
  tab.pending_toasts = std::move(load.pending_toasts);
  tab.pending_shell_data = std::move(load.pending_shell_data);
  tab.pending_note = std::move(load.pending_note);
  tab.shell_page_pending = load.shell_page_pending;
  tab.ready = load.ready;
  tab.loading = load.loading;
  return true;
}

}  // namespace velmorin
