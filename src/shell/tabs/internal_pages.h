#pragma once
// Showing the pages the browser writes itself in a tab of the current window.

#include <cstdint>
#include <string>

namespace velmorin {

struct ShellState;

// Shows an internal page in a tab of the current window: the tab takes a fresh
// serial, loses its page title and answers state, records the address in its
// history, and the chrome follows. TODO(about pages): every page shows a
// plain placeholder until the renderers exist.
void show_about_page(ShellState& state, std::uint32_t tab_id, const std::string& about_url);

// TODO(not-an-address page): a plain placeholder page offering nothing yet.
void show_not_an_address_page(ShellState& state, std::uint32_t tab_id, const std::string& text);

}  // namespace velmorin
