#pragma once
// The signed-in account as the browser keeps it, and who issued it.

#include <cstdint>
#include <string>
#include <vector>

namespace velmorin {

enum class AccountIssuerKind { Velmorin, Org, Sandbox };

struct AccountIssuer {
  AccountIssuerKind kind = AccountIssuerKind::Velmorin;
  // The organization's name for Org; for a product account restored from a
  // session stored at another host of the identity service, that host's label.
  std::string org;
  friend bool operator==(const AccountIssuer&, const AccountIssuer&) = default;
};

// Where the session of a signed-in account went.
enum class SessionStorage { CredentialStore, File, SessionOnly };

struct AccountState {
  AccountIssuer issuer;
  std::string id;
  std::string email;
  std::string display_name;
  std::vector<std::string> permissions;
  std::string refresh_token;  // empty when the issuer gave none
  std::string access_token;
  std::uint64_t expires_at = 0;  // Unix seconds; 0 when no lifetime was given
  bool superadmin = false;
  SessionStorage storage = SessionStorage::SessionOnly;
  friend bool operator==(const AccountState&, const AccountState&) = default;
};

// The display name, else the e-mail address, else "signed in".
std::string account_button_label(const AccountState& account);

// How the account page names the place a session is kept.
std::string_view session_storage_label(SessionStorage storage);

}  // namespace velmorin
