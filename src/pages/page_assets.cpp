/*
 * Looks up an embedded asset by name and ends the process with a message when the text is empty,
 * so callers need no check.
 */
#include "pages/page_assets.h"

#include <cstdio>
#include <cstdlib>

namespace velmorin {

// Generated from assets/pages/ at build time.
std::string_view find_page_asset(std::string_view name);

std::string_view page_asset(std::string_view name) {
  const std::string_view text = find_page_asset(name);
  if (text.empty()) {
    // A string_view need not end in a null byte, so the length is passed along.
    std::fprintf(stderr, "page asset not embedded: %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
  }
  return text;
}

}  // namespace velmorin
