#pragma once
// The renderer of each about: page with the shell state it draws from.

#include <cstdint>
#include <string>

#include "pages/about_routes.h"

namespace velmorin {

struct ShellState;

// The HTML of an about: page for a tab of the current window (the tab may be
// gone: the page is still drawn).
std::string render_about_page(const ShellState& state, std::uint32_t tab_id, const std::string& url);

}  // namespace velmorin
