#pragma once
// Downloading one filter list.

#include <chrono>
#include <cstddef>
#include <string>

#include "base/result.h"

namespace velmorin {

struct ListFetchLimits {
  std::chrono::seconds total_timeout{60};
  // The real lists are a few MiB; anything far larger is not a list.
  std::size_t max_body_bytes = std::size_t{32} << 20;
};

// The body of a GET request as text (ill-formed UTF-8 replaced), whatever
// the HTTP status: an error page is judged by its content. Connection
// failures, time-outs and oversized or broken bodies give an error whose
// message is the error's text.
Result<std::string> fetch_list_text(const std::string& url, const ListFetchLimits& limits = {});

}  // namespace velmorin
