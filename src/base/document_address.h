#pragma once
// The addresses a document may give itself without a load.

#include <string_view>

namespace velmorin {

// Whether a document at `from` may change its own address to `to` without a
// load (history.pushState, a fragment), as the engine allows it: an http or
// https document within its origin (the same scheme, user information, host
// and port, byte for byte as the engine writes addresses), a local file only
// in its query and fragment. Nothing else.
bool may_move_document_address(std::string_view from, std::string_view to);

// Whether a load of `to` over a document at `from` is one the engine takes
// within that document: `to` is the same address with a fragment.
bool is_fragment_of(std::string_view from, std::string_view to);

}  // namespace velmorin
