#pragma once
// What the shell needs of account sign-in, until that subsystem is built.

#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

struct ShellState;
template <class Event>
class EventProxy;
struct UserEvent;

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

// Body of the start-up sign-in restore thread. TODO(sign-in session): no
// session is kept yet, so it posts nothing.
void restore_session_thread(EventProxy<UserEvent> proxy);

// TODO(account page): a product link opens the account page; for now it only
// shows a status line.
void open_account_page_with_link(ShellState& state, const std::string& link);

}  // namespace velmorin

namespace velmorin {

// "+" is a blank and "%" with two hex digits (either case) that byte; a lone
// "%" stays; invalid UTF-8 becomes U+FFFD. Never fails.
std::string decode_query_component(std::string_view text);

}  // namespace velmorin
