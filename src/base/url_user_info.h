#pragma once
// Addresses may carry a user name and password ("https://user:secret@host/").
// Nothing the browser stores or shows keeps them: history, bookmarks, the
// saved session and the pages that list them get the address without them.

#include <string>
#include <string_view>

namespace velmorin {

// The address with the user information of its authority (everything up to
// and including the last "@" before the first "/", "\", "?" or "#" after
// "scheme://") removed; any other address as it is.
std::string without_user_info(std::string_view url);

}  // namespace velmorin
