#pragma once
// The token endpoint's answer, the account record (/me), and the operations
// that make or keep an account: the account from a token answer, the refresh
// of the stored session, and storing an account's session. All blocking.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "account/account_state.h"
#include "account/issuers.h"
#include "base/result.h"

namespace velmorin {

struct TokenResp {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::uint64_t> expires_in;
};

struct MeResp {
  std::string id;
  std::string email;
  std::string display_name;
  bool superadmin = false;
  std::vector<std::string> permissions;
  std::optional<std::vector<std::string>> app_permissions;
};

// The JSON body of a 2xx token answer.
Result<TokenResp> read_token_response(std::string_view body);
// The whole answer: "token endpoint {status}: {body}" outside 2xx, "bad token response: {}".
std::expected<TokenResp, std::string> parse_token_response(int status, std::string_view body);
Result<MeResp> read_me_response(std::string_view body);

// The merged permission list: the record's own, then the app's not yet in it.
std::vector<std::string> merged_permissions(const MeResp& me);

// The WHATWG urlencoded form of the fields, in order.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields);

// A POST of the form to the token endpoint; the answer's status and body.
std::expected<std::pair<int, std::string>, std::string> post_token_form(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields);

std::expected<AccountState, std::string> fetch_me(const AccountIssuer& issuer, const std::string& me_url,
                                                  const TokenResp& token);

// Stored: the session written for the account; SessionOnly without a refresh token.
SessionStorage store_account_session(const AccountState& account);

// None: no session is stored. Refreshes run one at a time: a caller that
// arrives while one is under way shares its outcome.
using RefreshOutcome = std::variant<std::monostate, AccountState, std::string>;
RefreshOutcome refresh_access_token();

}  // namespace velmorin
