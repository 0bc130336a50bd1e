#pragma once
// A load the shell started may name its address in the bar while it is under
// way; the lock, the site panel and the titles describe only the document on
// screen, which that load has not replaced until it commits.

#include <optional>
#include <string>

#include "qev/endpoint.h"
#include "shell/core/tab.h"

namespace velmorin {

// The tab names a load of the shell's that has neither committed nor ended:
// what it remembered at its last commit is still what is on screen.
bool shell_load_under_way(const Tab& tab);

// What the tab knows of the document on screen: what it says now, or while a
// load of the shell's is under way, what it said when that document
// committed. Refers into the tab, so it is read at once and never kept.
struct DocumentOnScreen {
  const std::string& url;  // empty: the tab has shown no document yet
  const std::optional<std::string>& title;
  const std::optional<std::string>& qev_target;
  const std::optional<qev::QevEndpoint>& qev_endpoint;
  const std::optional<qev::RegistryListing>& qev_listing;
  const std::optional<std::string>& qev_app;
  const std::optional<PageNotLoaded>& not_loaded;  // set: the browser's own page stands in for `url`
};
DocumentOnScreen document_on_screen(const Tab& tab);

// Whether a load of the shell's is under way over a document the tab has
// shown: then what it remembered of that document names the tab.
bool named_by_document_shown(const Tab& tab);

// The document on screen, except that a tab that has shown none yet is
// named by what it says of the load it waits for: what the tab's title and
// the window's are taken from.
DocumentOnScreen document_naming_tab(const Tab& tab);

}  // namespace velmorin
