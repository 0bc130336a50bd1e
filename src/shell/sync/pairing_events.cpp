/*
 * Starts the two kinds of pairing work, each only when its conditions hold, and gives both the
 * same callback, which turns a worker's event into a SyncActivity post.
 */
#include "shell/sync/pairing_events.h"

#include "shell/core/shell_state.h"
#include "sync/key_requests.h"
#include "sync/snapshot.h"

namespace velmorin {

PostPairingEvent pairing_event_poster(const ShellProxy& proxy) {
  // The callback holds its own copy of the proxy, so it does not depend on the caller's reference.
  return [proxy](std::unique_ptr<PairingEvent> event) {
    return proxy.post(user_event::SyncActivity{std::move(event)});
  };
}

void ask_devices_for_key(ShellState& state) {
  SyncController& sync = state.sync;
  if (!is_sync_service_available(state.account) || sync.key_request) return;
  if (!std::holds_alternative<sync_state::NeedsKey>(sync.state)) return;
  start_key_request(sync, *state.account, pairing_event_poster(state.proxy));
}

void poll_pair_requests_if_due(ShellState& state) {
  if (!state.account || !is_pair_request_poll_due(state.sync, state.account, sync_now_ms())) return;
  start_pair_request_poll(state.sync, *state.account, pairing_event_poster(state.proxy));
}

}  // namespace velmorin
