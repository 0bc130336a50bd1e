#include "shell/main/sync_sign_in.h"

#include <string>
#include <variant>

#include "account/issuers.h"
#include "account/tokens.h"
#include "shell/account/sign_in.h"
#include "shell/core/shell_state.h"

namespace velmorin {

namespace {

// The renewal read the account again: its record replaces the shell's whole,
// so a changed name or permission shows at once, but only for the same account.
void take_renewed_account(ShellState& state, const SyncToken& token) {
  if (!state.account) return;
  if (!token.renewed_account) {
    state.account->access_token = token.access_token;
    state.account->expires_at = token.expires_at;
    return;
  }
  const AccountState& renewed = *token.renewed_account;
  if (renewed.issuer != state.account->issuer || renewed.id != state.account->id) return;
  const bool relabelled = account_button_label(renewed) != account_button_label(*state.account);
  *state.account = renewed;
  if (relabelled) show_signed_in_account(state);
}

}  // namespace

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
      return SyncToken{renewed->access_token, renewed->expires_at, *renewed};
    };
  };
  hooks.take_refreshed = [&state](const SyncToken& token) { take_renewed_account(state, token); };
}

}  // namespace velmorin
