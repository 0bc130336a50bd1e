#pragma once
// The two calls that serve autofill: the sign-ins for a page, and the fill
// data of the one the person picked.

#include <optional>
#include <string_view>
#include <vector>

#include "passwords/agent_reply.h"
#include "passwords/lockwen_bridge.h"
#include "passwords/lockwen_error.h"
#include "passwords/secret.h"

namespace velmorin {

// A sign-in's fill data; its texts are wiped when it is released.
struct FilledSignIn {
  SecretString username;
  SecretString password;
  std::optional<SecretString> code;
};

// The sign-ins the agent holds for a page address (at most 8). Blocking.
LockwenResult<std::vector<Suggestion>> lockwen_suggest(LockwenBridge& bridge, std::string_view address);
// The fill data of the picked sign-in. Blocking.
LockwenResult<FilledSignIn> lockwen_fill(LockwenBridge& bridge, std::string_view item,
                                         std::string_view address);

}  // namespace velmorin
