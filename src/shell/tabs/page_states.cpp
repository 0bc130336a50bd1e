#include "shell/tabs/page_states.h"

#include "base/document_address.h"
#include "shell/core/document_on_screen.h"
#include "shell/core/shell_state.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

namespace {

void apply_change(std::string& url, NavHistory& history, const user_event::SameDocumentNavigation& event) {
  url = event.url;
  switch (event.change) {
    case SameDocumentChange::Push:
      push_same_document_entry(history, event.url);
      return;
    case SameDocumentChange::Replace:
      replace_current_address(history, event.url);
      return;
    case SameDocumentChange::Traverse:
      step_within_document(history, event.steps, event.url);
      return;
  }
}

}  // namespace

void handle_same_document_navigation(ShellState& state, const user_event::SameDocumentNavigation& event) {
  Tab* tab = find_tab(state.window.tabs, event.tab);
  if (!tab) return;
  // Inside an answers site the tab keeps the site's own address and history.
  if (tab->shown.qev_app) return;
  // The engine allows a document no other address; anything else is refused
  // here too, so that no other origin reaches the bar, the chip or the session.
  if (!may_move_document_address(tab->shown.url, event.url)) return;
  apply_change(tab->shown.url, tab->shown.history, event);
  if (!shell_load_under_way(*tab)) apply_change(tab->url, tab->history, event);
  mark_tab_changed(state, event.tab);
}

bool step_through_page_states(ShellState& state, Tab& tab, int delta) {
  if (!tab.webview || shell_load_under_way(tab)) return false;
  const auto entry = same_document_entry(tab.history, delta);
  if (!entry || !tab.webview->go_within_document(delta, entry->text)) return false;
  // The list moves now, so that a second press steps on from here; the
  // engine's report of this step then names the same entry.
  const user_event::SameDocumentNavigation step{entry->text, tab.id, SameDocumentChange::Traverse, delta};
  apply_change(tab.shown.url, tab.shown.history, step);
  apply_change(tab.url, tab.history, step);
  mark_tab_changed(state, tab.id);
  return true;
}

}  // namespace velmorin
