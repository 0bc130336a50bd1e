#pragma once
// The notice shown instead of a plain http page while HTTPS-only mode is on.

#include <string>
#include <string_view>

namespace velmorin {

// The notice for the address's host, with buttons that post "https-try",
// "https-allow" and "go:about:settings". TODO(https-only notice): the notice's
// full wording and style.
std::string render_https_stop_page(std::string_view http_url);

}  // namespace velmorin
