#pragma once
// The cloud profile follows the signed-in session: the account's issuer names
// its sync files, the session's access token opens the service, and the
// account a round renewed replaces the signed-in one when it is the same account.

namespace velmorin {

struct ShellState;

// Hands the sign-in's side to the sync controller; call once the controller is open.
void connect_sync_to_sign_in(ShellState& state);

}  // namespace velmorin
