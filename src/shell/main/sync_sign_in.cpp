#include "shell/main/sync_sign_in.h"

#include <string>
#include <variant>

#include "account/issuers.h"
#include "account/tokens.h"
#include "shell/core/shell_state.h"

namespace velmorin {

void connect_sync_to_sign_in(ShellState& state) {
  SyncSignIn& hooks = state.sync.sign_in;
  hooks.issuer_base_url = [](const AccountState& account) { return issuer_base_url(account.issuer); };
  hooks.current_token = [](const AccountState& account) -> std::optional<SyncToken> {
    if (account.access_token.empty()) return std::nullopt;
    return SyncToken{account.access_token, account.expires_at};
  };
  hooks.make_refresher = [](const AccountState& account) -> SyncTokenRefresher {
    // The stored session is renewed one caller at a time; a renewal that comes
    // back for someone else (signed out and in again meanwhile) is no token for this round.
    return [id = account.id]() -> std::optional<SyncToken> {
      RefreshOutcome outcome = refresh_access_token();
      const auto* renewed = std::get_if<AccountState>(&outcome);
      if (!renewed || renewed->id != id || renewed->access_token.empty()) return std::nullopt;
      return SyncToken{renewed->access_token, renewed->expires_at};
    };
  };
  hooks.take_refreshed = [&state](const SyncToken& token) {
    if (!state.account) return;
    state.account->access_token = token.access_token;
    state.account->expires_at = token.expires_at;
  };
}

}  // namespace velmorin
