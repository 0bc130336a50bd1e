#pragma once
// Pairing the browser with Lockwen from the settings page or a page's
// connect offer, its result, the disconnect, and the Passwords section.

#include <cstdint>
#include <string>

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// Starts a pairing unless one runs; either way the person is shown the code:
// a page's offer opens about:settings in a new tab, the settings page is drawn again.
void start_lockwen_pairing(ShellState& state, bool from_page, std::uint32_t tab_id);

void handle_lockwen_paired(ShellState& state, user_event::LockwenPaired& event);

// "lkw-disconnect" from about:settings.
void disconnect_lockwen(ShellState& state);

// The Passwords section of about:settings as it stands now.
std::string render_shell_passwords_settings(const ShellState& state);

}  // namespace velmorin
