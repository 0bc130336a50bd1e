#pragma once
// The pages the browser writes itself where the real renderers do not exist
// yet: narrow inputs in, a complete HTML document out.

#include <string>
#include <string_view>

#include "platform/webview.h"

namespace velmorin {

// TODO(about pages): the real renderers; a plain page naming the address.
std::string render_about_page(std::string_view about_url);

// TODO(not-an-address page): the offers (search, ask, look up) come later.
std::string render_not_an_address_page(std::string_view text);

// TODO(error pages): a plain page naming the address and what went wrong.
std::string render_load_error_page(std::string_view url, WebLoadError kind);

}  // namespace velmorin
