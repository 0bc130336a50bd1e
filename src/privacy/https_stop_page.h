#pragma once
// The notice shown instead of a plain http page while HTTPS-only mode is on.

#include <string>
#include <string_view>

namespace velmorin {

// The whole document for the stopped address: the host and address (escaped),
// and buttons that post "https-try", "https-allow" and "go:about:settings".
std::string render_https_stop_page(std::string_view http_url);

}  // namespace velmorin
