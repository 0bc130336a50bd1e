#include "account/account_state.h"

namespace velmorin {

std::string account_button_label(const AccountState& account) {
  if (!account.display_name.empty()) return account.display_name;
  if (!account.email.empty()) return account.email;
  return "signed in";
}

}  // namespace velmorin
