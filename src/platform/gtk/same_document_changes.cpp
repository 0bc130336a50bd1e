#include "platform/gtk/same_document_changes.h"

#include "base/document_address.h"

namespace velmorin {

std::optional<WebSameDocument> SameDocumentChanges::take(guint64 page_id, const std::string& url,
                                                         bool gesture, const MainFrameDocument& document) {
  // A page the view has left (for another process) speaks for nothing.
  if (page_id != webkit_web_view_get_page_id(view_)) return std::nullopt;
  // The engine lets a document change its address only within its origin;
  // a report of anything else is of no document on screen.
  if (!may_move_document_address(document.committed_url, url)) return std::nullopt;
  // The page process tells of a commit before the view hears of it, and at
  // a commit its address may move to the load's own: while the main frame
  // loads another document, a report of that load's address is taken for
  // its commit on the way, which says so itself.
  // A load of the document's own address with a fragment, though, the
  // engine takes within the document: that is its end.
  bool ends_load = false;
  const char* view_url = webkit_web_view_get_uri(view_);
  if (document.uncommitted_load && url == (view_url ? view_url : "")) {
    if (!is_fragment_of(document.committed_url, url)) return std::nullopt;
    ends_load = true;
  }
  const DocumentEntries::Change change = entries_.changed(url);
  // The page keeps the activation for a while after one press and may add
  // states all that time: only its first push stands for the user's act.
  const bool acted =
      gesture && change.change == SameDocumentChange::Push && user_presses_.pressed_since_act();
  if (acted) user_presses_.act_taken();
  return WebSameDocument{url, change.change, change.steps, acted, ends_load};
}

}  // namespace velmorin
