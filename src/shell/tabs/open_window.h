#pragma once
// Opening a further window together with its first tabs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorin {

struct ShellState;

// Opens a further window, makes it current and focused, with tabs for the
// addresses (the new-tab page and the address field focused when none).
// `keys_from`: the window that holds the keys typed for the new window's
// address field meanwhile.
void open_browser_window(ShellState& state, bool private_window, const std::vector<std::string>& urls,
                         std::size_t active, std::optional<std::uint32_t> keys_from = std::nullopt);

}  // namespace velmorin
