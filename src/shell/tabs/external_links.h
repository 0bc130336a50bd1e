#pragma once
// Addresses the browser does not show itself: handed to another application
// after asking, or refused with a notice.

#include <cstdint>
#include <string>
#include <string_view>

#include "pages/url_schemes.h"

namespace velmorin {

struct ShellState;

// External: asks "Open in another app?" and on yes hands the address to the
// system. Blocked: a notice in the tab. Anything else does nothing. Never
// creates a tab.
// TODO(external links): the 1.5 s guard against a page asking again and again.
void handle_external_link(ShellState& state, std::uint32_t tab_id, const std::string& url);

}  // namespace velmorin
