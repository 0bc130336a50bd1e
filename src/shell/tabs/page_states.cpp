#include "shell/tabs/page_states.h"

#include "base/document_address.h"
#include "shell/core/document_on_screen.h"
#include "shell/core/shell_state.h"
#include "shell/tabs/shown_document.h"
#include "shell/window/chrome_updates.h"

namespace velmorin {

namespace {

void apply_change(std::string& url, NavHistory& history, const user_event::SameDocumentNavigation& event) {
  url = event.url;
  switch (event.change) {
    case SameDocumentChange::Push:
      push_same_document_entry(history, event.url, event.gesture);
      return;
    case SameDocumentChange::Replace:
      replace_current_address(history, event.url);
      return;
    case SameDocumentChange::Traverse:
      step_within_document(history, event.steps, event.url);
      return;
  }
}

// The user's load (typed, or Back or Forward by address) named another state
// of the document on screen, which the engine moved to without a load: the
// load ends there, and the tab is back on that document with its new state.
void end_load_in_document(Tab& tab, const user_event::SameDocumentNavigation& event) {
  NavHistory moved = std::move(tab.history);
  return_to_shown_document(tab);
  tab.given_up.reset();
  tab.url = event.url;
  const std::uint64_t document =
      tab.history.index < tab.history.entries.size() ? tab.history.entries[tab.history.index].document : 0;
  if (moved.skip_next && moved.index < moved.entries.size() && document != 0) {
    // Back or Forward moved the list onto the entry already: it is a state
    // of the document on screen now, which the next step reaches in the engine.
    moved.skip_next = false;
    moved.entries[moved.index].document = document;
    tab.history = std::move(moved);
  } else {
    // Typed by the user: never a state the user's Back passes over.
    push_same_document_entry(tab.history, event.url, true);
  }
  remember_shown_document(tab);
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
  if (event.ends_shell_load && shell_load_under_way(*tab)) {
    end_load_in_document(*tab, event);
    mark_tab_changed(state, event.tab);
    return;
  }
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
