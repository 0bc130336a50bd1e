#pragma once
// The UI thread's side of signing in and out: the account page's messages
// start the blocking flows on worker threads, whose two events come back here.

#include <string>
#include <string_view>

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// "sign-in:" + the choice text.
void start_sign_in(ShellState& state, std::string_view choice);
// "sign-up:" + a JSON object with "email" and "name".
void start_sign_up(ShellState& state, std::string_view json_text);
void sign_out(ShellState& state);

void handle_open_sign_in_tab(ShellState& state, const user_event::OpenSignInTab& event);
void handle_sign_in_result(ShellState& state, user_event::SignInResult& event);

// The app menu and the chrome name the signed-in account.
void show_signed_in_account(ShellState& state);

// Renders about:account again when the current window's active tab shows it
// (see render_about_page_again: only a change is drawn, never under a held press).
void rerender_account_page(ShellState& state);

}  // namespace velmorin
