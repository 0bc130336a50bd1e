#pragma once
// The signed-in account as the browser keeps it.

#include <string>
#include <vector>

namespace velmorin {

enum class AccountIssuerKind { Velmorin, Org, Sandbox };

struct AccountIssuer {
  AccountIssuerKind kind = AccountIssuerKind::Velmorin;
  std::string org;  // the organization's name for Org
  friend bool operator==(const AccountIssuer&, const AccountIssuer&) = default;
};

struct AccountState {
  AccountIssuer issuer;
  std::string id;
  std::string email;
  std::string display_name;
  std::vector<std::string> permissions;
};

// The display name, else the e-mail address, else "signed in".
std::string account_button_label(const AccountState& account);

}  // namespace velmorin
