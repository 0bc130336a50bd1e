#pragma once
// The account's UI-thread side: restoring the signed-in session at start-up
// and the product links the account page hands on.

#include <string>

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// Body of the start-up sign-in restore thread: refreshes the stored session
// and posts the outcome as a sign-in result; posts nothing when none is stored.
void restore_session_thread(ShellProxy proxy);

// TODO(sync pairing): a product link opens the account page; for now it only
// shows a status line.
void open_account_page_with_link(ShellState& state, const std::string& link);

}  // namespace velmorin
