#pragma once
// The entries of the engine's back/forward list that belong to the document
// on screen: the one it committed with and those its own address changes
// added (history.pushState, fragments). Only between these does a step
// through the engine's list change the document's address without a load;
// any other entry is a load of another document, which the shell makes by
// address itself. A frame's own entries between them (a frame's pushState)
// are stepped over: Back and Forward count the document's states only.

#include <webkit/webkit.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/glib_ref.h"
#include "platform/webview.h"

namespace velmorin {

class DocumentEntries {
 public:
  explicit DocumentEntries(WebKitWebView* view) : view_(view) {}

  // A new document committed at `url`: its entry is the engine's current one.
  void committed(const std::string& url);

  // Before committed(): -1 or +1 when the engine reached its current entry by
  // its own back or forward from the document's (a page's history.back()),
  // 0 when a load added it or nothing moved.
  int engine_step() const;

  // The document changed its own address to `url`: whether it added an
  // entry, moved to another of its entries or changed the one it stands on.
  struct Change {
    SameDocumentChange change = SameDocumentChange::Replace;
    int steps = 0;
  };
  Change changed(const std::string& url);

  // The document's entry `steps` of its own away from the one it stands on,
  // when it names `expected_url`; the document stands there from now on.
  // Null otherwise.
  WebKitBackForwardListItem* step(int steps, const std::string& expected_url);

  // A document adds no more entries than the engine's list keeps.
  static constexpr std::size_t kMostKept = 100;

 private:
  WebKitBackForwardListItem* engine_current() const;
  // The document's entries the engine's list still holds, in its order.
  std::vector<WebKitBackForwardListItem*> own_in_list();

  // The document's entry with the address it last had there: the engine's
  // entry keeps the one it was made with through a replaceState.
  struct Own {
    GObjectRef<WebKitBackForwardListItem> entry;
    std::string url;
  };
  Own* own(WebKitBackForwardListItem* item);
  void add(WebKitBackForwardListItem* item, const std::string& url);
  // Notes the engine's entries ahead of the one the document stands on.
  void note_ahead();

  WebKitWebView* view_;  // the view that owns this
  std::vector<Own> own_;
  WebKitBackForwardListItem* standing_ = nullptr;  // one of own_, or null
  // The engine's entries that were ahead of the document: a commit of one of
  // them is the engine's Forward, as one behind it is its Back.
  std::vector<GObjectRef<WebKitBackForwardListItem>> ahead_;
};

}  // namespace velmorin
