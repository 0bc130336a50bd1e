#pragma once
// Completing what is typed in the address bar.

#include <optional>
#include <string>

namespace velmorin {

struct ShellState;

// The completion of the typed text, if any.
// TODO(address suggestions): from bookmarks and recent visits; none yet.
std::optional<std::string> suggest_for_address(ShellState& state, const std::string& typed);

}  // namespace velmorin
