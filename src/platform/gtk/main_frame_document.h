#pragma once
// What a view knows of its main frame when the engine asks about it, as the
// rooms that answer the engine read it. The view keeps it up to date from
// the engine's load signals; these never change it.

#include <webkit/webkit.h>

#include <cstdint>
#include <optional>
#include <string>

namespace velmorin {

struct MainFrameDocument {
  const std::string& committed_url;  // the main frame's document that is showing
  // A main-frame load of another document, from its start until it commits
  // or fails: the document showing is on its way out.
  const std::optional<std::string>& uncommitted_load;
  std::uint64_t load_generation = 0;  // loads the shell started
};

// The address of the view's main resource, when it has one.
inline std::optional<std::string> main_resource_url(WebKitWebView* view) {
  if (WebKitWebResource* main = webkit_web_view_get_main_resource(view)) {
    if (const char* uri = webkit_web_resource_get_uri(main); uri && *uri) return uri;
  }
  return std::nullopt;
}

}  // namespace velmorin
