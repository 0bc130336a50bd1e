#pragma once
// Links of schemes the web engine does not follow: asked about and handed to
// the desktop's application for the scheme, or refused with a short notice.

#include <cstdint>
#include <string>

namespace velmorin {

struct ShellState;

// Asks about, opens or refuses an address whose scheme is another
// application's or refused; does nothing for web and QEV addresses. `tab_id`
// names the tab the link came from: the question names its site.
void handle_external_link(ShellState& state, std::uint32_t tab_id, const std::string& url);

}  // namespace velmorin
