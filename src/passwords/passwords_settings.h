#pragma once
// The Passwords section of about:settings: connecting Lockwen, the code to
// compare while a pairing runs, and disconnecting.

#include <optional>
#include <string>

#include "passwords/autofill_state.h"

namespace velmorin {

// `key_prefix` is the start of the pinned agent identity, none when not paired.
std::string render_passwords_settings(const AutofillState& state,
                                      const std::optional<std::string>& key_prefix);

// The note kept after a pairing that worked.
std::string lockwen_paired_note(bool key_in_file);

}  // namespace velmorin
