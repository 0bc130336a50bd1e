#pragma once
// Which tabs may load file: addresses. A tab loads a local file only when the
// browser itself sent it there (typed address, history, start-up path) or when
// it already shows a local file; a web page can neither navigate to a local
// file nor open one in a new tab.
//
// Each tab owns one FileAccess record (the shell keeps it with the tab); these
// functions only read and change the record they are given.

#include <string_view>

namespace velmorin {

struct FileAccess {
  bool grant_pending = false;  // the browser is about to send the tab to a file: address
  bool on_file_page = false;   // the tab shows a local file
  bool tracked = false;        // the browser has sent the tab somewhere, so its pages count
};

// Before every navigation the browser starts: `grant` is true exactly when the
// target is a file: address, so a grant never outlives its navigation.
void grant_file_navigation(FileAccess& access, bool grant);
// For every file: navigation of the tab: uses up a pending grant (and marks the
// tab as on a file page), else answers whether the tab already shows a file.
bool take_file_navigation_grant(FileAccess& access);
// After every finished page load: records whether the address is a file: address.
// A tab the browser never sent anywhere stays untracked and gets false.
bool note_tab_file_page(FileAccess& access, std::string_view url);
bool tab_on_file_page(const FileAccess& access);
// Whether a page of the tab may open a file: address in a new tab.
bool file_links_allowed(const FileAccess& access);

}  // namespace velmorin
