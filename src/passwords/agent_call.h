#pragma once
// One complete agent call: sign the request, connect, send one frame, read
// one frame, close. Blocking; runs on worker threads only.

#include <chrono>

#include "passwords/agent_request.h"
#include "passwords/agent_socket.h"
#include "passwords/browser_key.h"
#include "passwords/lockwen_error.h"
#include "passwords/secret.h"

namespace velmorin {

// The reply frame's body; wiped when the caller releases it. The call gives
// up with "Lockwen did not answer in time" once `time_limit` has passed.
LockwenResult<SecretBytes> call_lockwen_agent(const BrowserKey& key, const LockwenRequest& request,
                                              const LockwenTransport& transport,
                                              std::chrono::milliseconds time_limit);

}  // namespace velmorin
