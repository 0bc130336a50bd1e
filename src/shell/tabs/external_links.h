#pragma once
// Addresses the browser does not show itself: handed to another application
// after asking, or refused with a notice.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmorin {

struct ShellState;

// What the scheme of an address means to the browser.
struct SchemeClass {
  enum Kind { Web, Qev, External, Blocked } kind = Web;
  std::string text;  // Qev: the query; External and Blocked: the address
};

// TODO(url schemes): the full scheme tables; this knows the web engine's own
// schemes, qev:, a short list of dangerous schemes, and treats any other
// well-formed scheme as another application's.
SchemeClass classify_url_scheme(std::string_view url);

// External: asks "Open in another app?" and on yes hands the address to the
// system. Blocked: a notice in the tab. Anything else does nothing. Never
// creates a tab.
// TODO(external links): the 1.5 s guard against a page asking again and again.
void handle_external_link(ShellState& state, std::uint32_t tab_id, const std::string& url);

}  // namespace velmorin
