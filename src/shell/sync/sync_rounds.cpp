#include "shell/sync/sync_rounds.h"

#include <thread>

#include "base/thread.h"

namespace velmorin {

void run_ticker_thread(ShellProxy proxy, std::chrono::milliseconds interval) {
  for (;;) {
    std::this_thread::sleep_for(interval);
    if (!proxy.post(user_event::Tick{})) return;
  }
}

void spawn_sync_ticker(ShellProxy proxy) {
  spawn_detached([proxy] { run_ticker_thread(proxy); });
}

void sync_if_due(ShellState&, bool) {
  // TODO(sync rounds): nothing to sync before sign-in exists.
}

}  // namespace velmorin
