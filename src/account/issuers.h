#pragma once
// Everything derived from an issuer alone: the account page's choice turned
// into an issuer, the gate of the development provider, the issuer's
// addresses found through discovery, and its host, label and base address.

#include <optional>
#include <string>
#include <string_view>

#include "account/account_state.h"
#include "base/result.h"

namespace velmorin {

inline constexpr std::string_view kProductSlug = "velmorin";

struct IssuerEndpoints {
  std::string authorize;
  std::string token;
  std::string me;  // with the app query already in it
};

// The three members of a discovery document that are read.
struct Discovery {
  std::string issuer;
  std::string authorization_endpoint;
  std::string token_endpoint;
};
Result<Discovery> read_discovery(std::string_view text);

// "velmorin", "org" or "sandbox".
std::string_view issuer_kind_word(const AccountIssuer& issuer);
std::string issuer_slug(const AccountIssuer& issuer);
std::string issuer_host(const AccountIssuer& issuer);
std::string issuer_label(const AccountIssuer& issuer);
std::string issuer_base_url(const AccountIssuer& issuer);
// The client identifier of the issuer; none for organizations.
std::optional<std::string> issuer_client_id(const AccountIssuer& issuer);

// 1 to 63 of a-z, 0-9 and "-", neither first nor last a "-".
bool is_valid_org_slug(std::string_view slug);

// Whether the text, trimmed and lower-cased, is the development provider's code.
bool is_dev_provider_code(std::string_view text);

// The account page's choice as an issuer; none when the sign-in may not start
// (the sign-in state's status then says why). Changes the page's picker.
std::optional<AccountIssuer> resolve_sign_in_choice(std::string_view choice);

// The issuer's endpoints, through discovery for the identity service's
// issuers. Blocking; worker threads only.
Result<IssuerEndpoints> resolve_issuer(const AccountIssuer& issuer);

}  // namespace velmorin
