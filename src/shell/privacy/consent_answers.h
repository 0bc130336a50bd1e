#pragma once
// The shell's record of a cookie banner that a page's consent script answered.

#include <cstdint>
#include <string_view>

namespace velmorin {

struct ShellState;

// A "consent:<platform>" report of the shell's cookie-banner script in a
// tab's page at `page_url`: at most one audit line per page load, one per
// host and tab (a repeat for the same host adds nothing, also on later pages),
// and one per site a day in the whole browser. A private tab's line names no site.
// Reports naming no known platform, from a page without an http(s) host, or
// for a tab that is gone are ignored.
void record_consent_answer(ShellState& state, std::uint32_t tab_id, std::string_view page_url,
                           std::string_view message);

}  // namespace velmorin
