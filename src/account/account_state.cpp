/*
 * Turns a signed-in account and the place its session is kept into short texts for display, with a
 * fallback for every input.
 */
#include "account/account_state.h"

namespace velmorin {

std::string account_button_label(const AccountState& account) {
  if (!account.display_name.empty()) return account.display_name;
  if (!account.email.empty()) return account.email;
  return "signed in";
}

std::string_view session_storage_label(SessionStorage storage) {
  switch (storage) {
    case SessionStorage::CredentialStore:
      return "the system keyring";
    case SessionStorage::File:
      return "a file readable only by you";
    case SessionStorage::SessionOnly:
      break;
  }
  // SessionOnly and any value outside the enum end here.
  return "this session only";
}

}  // namespace velmorin
