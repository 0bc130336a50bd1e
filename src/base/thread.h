#pragma once
// Starting the program's threads. A thread that cannot be created stops the
// process ("failed to spawn thread"): no caller can carry on without it.

#include <functional>
#include <thread>

namespace velmorin {

// Starts a detached thread running `work`: for threads that live as long as
// the program (listeners, forwarders, tickers).
void spawn_detached(std::function<void()> work);
// Starts a thread the caller joins.
std::thread spawn_joinable(std::function<void()> work);

// Starts a one-shot background job that answers by posting to the UI loop (a
// lookup, a request to a service). The program runs each on a thread of its
// own; a test can take the jobs instead and decide when each one answers.
void start_worker(std::function<void()> job);

// Where start_worker hands its jobs while one of these lives (one at a time):
// for tests whose checks must not race a worker's answer.
using WorkerStarter = std::function<void(std::function<void()>)>;
class ScopedWorkerStarter {
 public:
  explicit ScopedWorkerStarter(WorkerStarter starter);
  ~ScopedWorkerStarter();
  ScopedWorkerStarter(const ScopedWorkerStarter&) = delete;
  ScopedWorkerStarter& operator=(const ScopedWorkerStarter&) = delete;
};

}  // namespace velmorin
