#pragma once
// Completing what is typed in the address bar.

#include <optional>
#include <string>

namespace velmorin {

struct ShellState;

// The completion of the typed text, if any: from the bookmarks, newest first,
// then from the most recent visits (kSuggestedVisits), newest first.
std::optional<std::string> suggest_for_address(ShellState& state, const std::string& typed);

inline constexpr int kSuggestedVisits = 500;

}  // namespace velmorin
