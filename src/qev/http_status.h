#pragma once

#include <string>
#include <string_view>

namespace velmorin::qev {

// The standard reason phrase of an HTTP status code; empty when it has none.
std::string_view http_reason_phrase(int code);
// The code, a blank and its reason phrase ("404 Not Found"); a code without a
// standard phrase is followed by "<unknown status code>".
std::string http_status_text(int code);

}  // namespace velmorin::qev
