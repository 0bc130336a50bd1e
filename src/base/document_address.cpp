/*
 * Compares addresses purely as text to tell whether a document can take on another address without
 * a load. Nothing is normalised here, so a difference in letter case or a spelled-out default port
 * counts as a different address.
 */
#include "base/document_address.h"

namespace velmorin {

namespace {

// The address up to its path, query or fragment, when it has an authority
// of more than nothing.
std::string_view web_origin(std::string_view url) {
  const auto authority = url.find("://");
  if (authority == std::string_view::npos) return {};
  const auto end = url.find_first_of("/?#", authority + 3);
  if (end == authority + 3 || authority + 3 == url.size()) return {};
  return url.substr(0, end);
}

std::string_view without_query_or_fragment(std::string_view url) {
  return url.substr(0, url.find_first_of("?#"));
}

}  // namespace

bool may_move_document_address(std::string_view from, std::string_view to) {
  if (from.starts_with("http://") || from.starts_with("https://")) {
    const std::string_view origin = web_origin(from);
    // The emptiness test is needed because two addresses without a host would both give an empty
    // origin and so compare equal.
    return !origin.empty() && web_origin(to) == origin;
  }
  if (from.starts_with("file:"))
    return to.starts_with("file:") && without_query_or_fragment(to) == without_query_or_fragment(from);
  return false;
}

bool is_fragment_of(std::string_view from, std::string_view to) {
  const auto fragment = to.find('#');
  // When from has no "#", find gives npos and the whole address is compared. A to without a
  // fragment is refused even if it equals from.
  return fragment != std::string_view::npos && to.substr(0, fragment) == from.substr(0, from.find('#'));
}

}  // namespace velmorin
