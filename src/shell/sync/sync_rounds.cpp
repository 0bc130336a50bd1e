#include "shell/sync/sync_rounds.h"

#include "base/thread.h"
#include "shell/main/startup.h"

namespace velmorin {

SyncController open_sync_controller() {
  // TODO(sync state): the device record and the per-account sync state.
  return SyncController{};
}

void spawn_sync_ticker(EventProxy<UserEvent> proxy) {
  spawn_detached([proxy] { run_ticker_thread(proxy); });
}

void sync_if_due(ShellState&, bool) {
  // TODO(sync rounds): nothing to sync before sign-in exists.
}

}  // namespace velmorin
