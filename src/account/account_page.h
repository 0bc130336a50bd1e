#pragma once
// about:account: the signed-in account with its cloud-profile section, or the
// choice of account to sign in with and the form that creates one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_state.h"
#include "account/sign_in_state.h"

namespace velmorin {

// Signed in when `account` is given (the sync section is ready HTML); signed
// out it shows `sign_in` (status and picker).
std::string render_account_page(const AccountState* account, std::string_view sync_section,
                                const SignInState& sign_in);

// One badge per permission, or "No app permissions".
std::string collect_permission_badges(const std::vector<std::string>& permissions);

// Links to another device's open tabs, window by window, at most `limit`.
std::string render_device_tab_links(const std::vector<std::vector<std::string>>& windows, std::size_t limit);

}  // namespace velmorin
