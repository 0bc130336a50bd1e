/*
 * Tells a document's own history entries from the rest by comparing item pointers, and works out
 * from them whether an address change was a push, a replacement or a step. committed() starts the
 * record afresh, changed() and step() move standing_ within it, and note_ahead() saves the forward
 * entries that engine_step() consults at the next commit. The references in own_ and ahead_ keep
 * an item's address from being reused while it is still compared.
 */
#include "platform/gtk/document_entries.h"

#include <algorithm>

namespace velmorin {

WebKitBackForwardListItem* DocumentEntries::engine_current() const {
  return webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view_));
}

DocumentEntries::Own* DocumentEntries::own(WebKitBackForwardListItem* item) {
  if (!item) return nullptr;
  const auto at =
      std::find_if(own_.begin(), own_.end(), [&](const Own& own) { return own.entry.get() == item; });
  return at == own_.end() ? nullptr : &*at;
}

void DocumentEntries::add(WebKitBackForwardListItem* item, const std::string& url) {
  // Drops the oldest entry once 100 are kept. Erasing and appending can move the elements, so a
  // pointer from own() must not be used after this call.
  if (own_.size() == kMostKept) own_.erase(own_.begin());
  own_.push_back(
      Own{GObjectRef<WebKitBackForwardListItem>(WEBKIT_BACK_FORWARD_LIST_ITEM(g_object_ref(item))), url});
}

std::vector<WebKitBackForwardListItem*> DocumentEntries::own_in_list() {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  const int length = static_cast<int>(webkit_back_forward_list_get_length(list));
  std::vector<WebKitBackForwardListItem*> found;
  // Offset 0 is the current entry and negative ones lie behind it. This range covers the list
  // wherever the current entry stands; offsets past either end give null, which own() turns down.
  for (int offset = -length; offset <= length; ++offset)
    if (WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, offset); own(item))
      found.push_back(item);
  return found;
}

namespace {

std::optional<int> position(const std::vector<WebKitBackForwardListItem*>& items,
                            WebKitBackForwardListItem* item) {
  const auto at = std::find(items.begin(), items.end(), item);
  if (!item || at == items.end()) return std::nullopt;
  return static_cast<int>(at - items.begin());
}

}  // namespace

void DocumentEntries::note_ahead() {
  ahead_.clear();
  GList* forward = webkit_back_forward_list_get_forward_list(webkit_web_view_get_back_forward_list(view_));
  // The list cells are the caller's but the items are not, so each item kept gets its own
  // reference and only the cells are freed.
  for (GList* item = forward; item; item = item->next)
    ahead_.emplace_back(WEBKIT_BACK_FORWARD_LIST_ITEM(g_object_ref(item->data)));
  g_list_free(forward);
}

int DocumentEntries::engine_step() const {
  WebKitBackForwardListItem* now = engine_current();
  if (!now || !standing_ || now == standing_) return 0;
  // A load that adds an entry drops every one ahead: an entry of the
  // document's still ahead of the engine's current one was stepped back from.
  GList* forward = webkit_back_forward_list_get_forward_list(webkit_web_view_get_back_forward_list(view_));
  const bool went_back = g_list_find(forward, standing_) != nullptr;
  g_list_free(forward);
  if (went_back) return -1;
  // After a move forward the live list no longer has this entry ahead, so the saved ahead_ is
  // searched.
  const bool went_forward =
      std::any_of(ahead_.begin(), ahead_.end(),
                  [&](const GObjectRef<WebKitBackForwardListItem>& item) { return item.get() == now; });
  return went_forward ? 1 : 0;
}

void DocumentEntries::committed(const std::string& url) {
  own_.clear();
  standing_ = engine_current();
  if (standing_) add(standing_, url);
  note_ahead();
}

DocumentEntries::Change DocumentEntries::changed(const std::string& url) {
  WebKitBackForwardListItem* now = engine_current();
  Change change;
  note_ahead();
  if (!now || now == standing_) {
    if (Own* standing = own(standing_)) standing->url = url;
    return change;
  }
  if (Own* reached = own(now)) {
    reached->url = url;
    // Back or forward among the document's own entries, counted in them.
    const auto listed = own_in_list();
    // With A, B and C listed, going from C to A gives 0 - 2 = -2. If the old entry has left the
    // list there is no distance, and the change stays a Replace of 0 steps.
    const auto from = position(listed, standing_);
    const auto to = position(listed, now);
    if (from && to) change = Change{SameDocumentChange::Traverse, *to - *from};
  } else {
    change.change = SameDocumentChange::Push;
    add(now, url);
  }
  standing_ = now;
  return change;
}

WebKitBackForwardListItem* DocumentEntries::step(int steps, const std::string& expected_url) {
  const auto listed = own_in_list();
  const auto from = position(listed, standing_);
  if (!from || steps == 0 || *from + steps < 0 || *from + steps >= static_cast<int>(listed.size()))
    return nullptr;
  WebKitBackForwardListItem* target = listed[static_cast<std::size_t>(*from + steps)];
  if (own(target)->url != expected_url) return nullptr;
  // Moved before the engine gets there, so changed() then finds the document already standing on
  // it and does not report the step again as Traverse.
  standing_ = target;
  return target;
}

}  // namespace velmorin
