#pragma once
#include <string_view>

namespace velmorin {

// The link-cleaning page script, with the placeholders "__NAMES__" and
// "__PREFIXES__" for the JSON arrays of tracking names and prefixes. It
// cleans every link with a query at once, then each link again just before
// it is followed, opened elsewhere or copied (capture-phase pointer events),
// with no timer and no mutation watch.
extern const std::string_view kLinkCleanerScript;

}  // namespace velmorin
