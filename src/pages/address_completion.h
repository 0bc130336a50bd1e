#pragma once
// Completing what the user types in the address bar from known addresses:
// one inline completion that only ever adds characters.

#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

// The typed text as completion reads it (leading white space gone), or none
// when the text asks for no completion: under 2 bytes, with a space, or a
// full address ("://").
std::optional<std::string_view> text_to_complete(std::string_view text);

// The completion of `typed` (as text_to_complete gives it) from one known
// address: the user's letters as typed, then the rest of the address without
// its scheme and "www."; the host alone unless the user typed a "/". None when
// the address does not begin with the typed letters (ignoring ASCII case), is
// an about: page, or adds nothing.
std::optional<std::string> complete_from_address(std::string_view typed, std::string_view address);

}  // namespace velmorin
