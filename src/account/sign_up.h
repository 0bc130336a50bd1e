#pragma once
// Creating a browser account on the identity service, then signing in to it
// with the address as login hint; a development code in the address field
// opens the development provider instead.

#include <optional>
#include <string>
#include <string_view>

#include "account/authorization.h"

namespace velmorin {

bool is_valid_sign_up_email(std::string_view email);
// The text shown for a 403 answer's body.
std::string sign_up_error_text(std::string_view body);
// Blocking; sets the account page's status as it goes.
std::expected<PendingSignIn, std::string> sign_up_and_begin(std::string_view email, std::string_view name);

}  // namespace velmorin
