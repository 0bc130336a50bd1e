#pragma once
// Pairing with the password manager: the person confirms a code in Lockwen,
// the agent answers with its identity, and the browser pins it.

#include <optional>
#include <string>
#include <string_view>

#include "passwords/lockwen_bridge.h"
#include "passwords/lockwen_error.h"

namespace velmorin {

// Refusal when another agent than the pinned one answers.
inline constexpr std::string_view kLockwenOtherIdentity =
    "A different Lockwen answered than the one Velmorin paired with. Disconnect Lockwen in Settings first if "
    "that is expected.";

// Pairs with the agent (the person confirms `code` in Lockwen) and stores
// the result; true when it went to "lockwen.json". Blocking.
LockwenResult<bool> lockwen_pair(LockwenBridge& bridge, std::string_view code);

// The disconnect: forgets the pairing here; the agent is not told.
void forget_lockwen_pairing(LockwenBridge& bridge);

// The first 12 characters of the pinned identity; none when not paired.
std::optional<std::string> lockwen_paired_key_prefix(LockwenBridge& bridge);

// The computer's name sent when pairing (machine_name), or "this computer".
std::string lockwen_machine_name();

}  // namespace velmorin
