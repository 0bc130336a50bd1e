#pragma once
// Links of schemes the web engine does not follow: asked about and handed to
// the desktop's application for the scheme, or refused with a short notice.

#include <cstdint>
#include <optional>
#include <string>

namespace velmorin {

struct ShellState;

// Asks about, opens or refuses an address whose scheme is another
// application's or refused; does nothing for web and QEV addresses. `tab_id`
// names the tab the link came from. The question names the site of
// `document_url`, the committed address of the document that asked, or of
// the tab's address when no document asked (a link dropped on the chrome).
void handle_external_link(ShellState& state, std::uint32_t tab_id, const std::string& url,
                          const std::optional<std::string>& document_url = std::nullopt);

}  // namespace velmorin
