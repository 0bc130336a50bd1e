#pragma once
// The shell side of autofill: a page's "lkw:" messages after the origin
// gate, the password manager's answers, and what goes back into the page.

#include <cstdint>
#include <optional>
#include <string_view>

#include "passwords/autofill_message.h"
#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// The tab's document address and https origin; none when the tab is gone,
// shows an answers page or app, an HTTPS-only stop, a page the shell wrote,
// or anything but an https page.
std::optional<TabAutofillOrigin> get_tab_autofill_origin(const ShellState& state, std::uint32_t tab_id);

// One message of the tab's autofill script (the text after "lkw:"), posted
// by a document at `sender_address`.
void handle_autofill_message(ShellState& state, std::uint32_t tab_id, std::string_view sender_address,
                             std::string_view text);

void handle_lockwen_suggestions(ShellState& state, user_event::LockwenSuggestions& event);
void handle_lockwen_fill(ShellState& state, user_event::LockwenFill& event);

}  // namespace velmorin
