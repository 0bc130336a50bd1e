#pragma once
// Sites' requests for the camera, the microphone, the location, notifications
// and clipboard reading. Requests wait in a queue until one pass answers them
// all: from the answers the user gave the same site before, or by asking once
// for everything one site asked in one tab at about the same time. Private
// tabs always ask and never remember.

#include <cstdint>
#include <string_view>

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

inline constexpr std::string_view kPermissionPromptTitle = "Allow this site?";

// Queues the request; the first request of an empty queue posts the pass, so
// requests that arrive before it runs (camera and microphone asked together)
// share one prompt.
void queue_permission(ShellState& state, PermissionRequest request, std::uint32_t tab_id);

// Answers every queued request, asking the user where no remembered answer
// decides, and saves the remembered answers.
void run_permission_prompts(ShellState& state);

}  // namespace velmorin
