#pragma once
// Starting the program's threads. A thread that cannot be created stops the
// process ("failed to spawn thread"): no caller can carry on without it.

#include <functional>
#include <thread>

namespace velmorin {

// Starts a detached thread running `work`.
void spawn_detached(std::function<void()> work);
// Starts a thread the caller joins.
std::thread spawn_joinable(std::function<void()> work);

}  // namespace velmorin
