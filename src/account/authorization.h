#pragma once
// Starting one authorization-code sign-in with PKCE (S256): the issuer's
// endpoints, the verifier, challenge and state, a loopback listener on one of
// the fixed ports, and the address the browser opens.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_state.h"
#include "account/issuers.h"
#include "net/loopback_listener.h"

namespace velmorin {

inline constexpr std::array<std::uint16_t, 16> kSignInPorts{8765,  8931,  9147,  9613,  17623, 19271,
                                                            24681, 27509, 33795, 36217, 41209, 43867,
                                                            46531, 48317, 52189, 54973};

struct PendingSignIn {
  AccountIssuer issuer;
  std::string authorize_url;
  IssuerEndpoints endpoints;
  std::string state;          // 16 random bytes, base64url
  std::string code_verifier;  // 32 random bytes, base64url
  std::string redirect_uri;
  std::string client_id;
  LoopbackListener listener;
};

// Base64url of `count` random bytes.
std::string random_base64url(std::size_t count);
// Letters, digits and "-._~" as they are; every other byte "%XX" (upper case).
std::string percent_encode_query_part(std::string_view bytes);
// Base64url of SHA-256 of the verifier.
std::string pkce_challenge(std::string_view verifier);

// The authorization address for the given parts (every value percent-encoded).
std::string build_authorize_url(std::string_view endpoint, std::string_view client_id,
                                std::string_view redirect_uri, std::string_view state,
                                std::string_view challenge, std::optional<std::string_view> login_hint);

// Blocking; sets the account page's status. The error is the text to show.
std::expected<PendingSignIn, std::string> begin_authorization(const AccountIssuer& issuer,
                                                              std::optional<std::string> login_hint);

}  // namespace velmorin
