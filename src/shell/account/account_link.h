#pragma once
// The account's UI-thread side: restoring the signed-in session at start-up
// and the product links the account page hands on.

#include <string>

#include "shell/core/user_event.h"
#include "sync/add_device_offers.h"

namespace velmorin {

struct ShellState;

// Body of the start-up sign-in restore thread: refreshes the stored session
// and posts the outcome as a sign-in result; posts nothing when none is stored.
void restore_session_thread(ShellProxy proxy);

// Hands a pairing link to cloud-profile sync, then shows the account page
// with a toast that says what became of the link. The link itself goes
// nowhere else: not into a tab's address, the session or the audit log.
void open_account_page_with_link(ShellState& state, const std::string& link);

// Focuses the current window's first non-private about:account tab (rendered
// again) or opens one, and toasts the link's outcome.
void show_account_page_for_link(ShellState& state, PairingLinkOutcome outcome);

}  // namespace velmorin
