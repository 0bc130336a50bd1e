#pragma once
// The main frame's document giving itself a new address (history.pushState,
// a fragment), as its page process tells the view (see
// webext::kSameDocument): whether the report is of the document on screen,
// what it did to the document's entries, and whether it stands for an act of
// the user's.

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "platform/gtk/document_entries.h"
#include "platform/gtk/main_frame_document.h"
#include "platform/gtk/user_presses.h"
#include "platform/webview.h"

namespace velmorin {

class SameDocumentChanges {
 public:
  // All three belong to the view that owns this, and outlive it.
  SameDocumentChanges(WebKitWebView* view, DocumentEntries& entries, UserPresses& user_presses)
      : view_(view), entries_(entries), user_presses_(user_presses) {}

  // The page `page_id` reports its document moved to `url`, with the
  // activation of the user's press (`gesture`) or without. The change the
  // view takes, which makes `url` the committed document's address from now
  // on (and ends the load under way when it says so); none when the report
  // speaks for no document on screen.
  std::optional<WebSameDocument> take(guint64 page_id, const std::string& url, bool gesture,
                                      const MainFrameDocument& document);

 private:
  WebKitWebView* view_;
  DocumentEntries& entries_;
  UserPresses& user_presses_;
};

}  // namespace velmorin
