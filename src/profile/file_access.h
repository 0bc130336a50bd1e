#pragma once
// Which tabs may load file: addresses. A tab loads a local file only when the
// browser itself sent it there (typed address, history, start-up path) or when
// it already shows a local file; a web page can neither navigate to a local
// file nor open one in a new tab.
//
// The records live in a table owned by the UI thread (thread-local): call these
// from the UI thread only. Records are created on first use and never removed.

#include <cstdint>
#include <string_view>

namespace velmorin {

struct FileAccess {
  bool grant_pending = false;  // the browser is about to send the tab to a file: address
  bool on_file_page = false;   // the tab shows a local file
};

// Before every navigation the browser starts: `grant` is true exactly when the
// target is a file: address, so a grant never outlives its navigation.
void grant_file_navigation(std::uint32_t tab_id, bool grant);
// For every file: navigation of the tab: uses up a pending grant (and marks the
// tab as on a file page), else answers whether the tab already shows a file.
bool take_file_navigation_grant(std::uint32_t tab_id);
// After every finished page load: records whether the address is a file: address.
// A tab without a record stays without one and gets false.
bool note_tab_file_page(std::uint32_t tab_id, std::string_view url);
bool tab_on_file_page(std::uint32_t tab_id);
// Whether a page of the tab may open a file: address in a new tab.
bool file_links_allowed(std::uint32_t tab_id);

}  // namespace velmorin
