#include "shell/tabs/shown_document.h"

namespace velmorin {

void remember_shown_document(Tab& tab) {
  tab.shown = ShownDocument{tab.url,          tab.title,      tab.history,      tab.page_serial,
                            tab.load_serial,  tab.https_stop_url, tab.qev_target, tab.qev_endpoint,
                            tab.qev_listing,  tab.qev_app,    tab.shell_page_secret};
}

void return_to_shown_document(Tab& tab) {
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
  const ShownDocument& shown = tab.shown;
  tab.url = shown.url;
  tab.title = shown.title;
  tab.history = shown.history;
  tab.page_serial = shown.page_serial;
  tab.load_serial = shown.load_serial;
  tab.https_stop_url = shown.https_stop_url;
  tab.qev_target = shown.qev_target;
  tab.qev_endpoint = shown.qev_endpoint;
  tab.qev_listing = shown.qev_listing;
  tab.qev_app = shown.qev_app;
  tab.shell_page_secret = shown.shell_page_secret;
}

}  // namespace velmorin
