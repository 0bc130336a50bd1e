/*
 * Gathers the local data for a sync round and starts rounds, either when one is due or on demand.
 * A round's result comes back as a SyncRoundDone event through the shell's proxy, and a separate
 * ticker thread does nothing but post Tick events the same way.
 */
#include "shell/sync/sync_rounds.h"

#include <algorithm>
#include <thread>

#include "base/thread.h"
#include "profile/profile_dir.h"
#include "shell/core/list_helpers.h"
#include "shell/core/shell_state.h"

namespace velmorin {

// The first tick comes after one full interval. The end of the event loop is noticed only at the
// next post, so the thread may outlast it by up to one interval.
void run_ticker_thread(ShellProxy proxy, std::chrono::milliseconds interval) {
  for (;;) {
    std::this_thread::sleep_for(interval);
    if (!proxy.post(user_event::Tick{})) return;
  }
}

void spawn_sync_ticker(ShellProxy proxy) {
  spawn_detached([proxy] { run_ticker_thread(proxy); });
}

Result<SyncSnapshot> collect_sync_snapshot(const ShellState& state) {
  std::vector<const BrowserWindow*> windows = collect_public_windows(&state.window, state.windows);
  // Ordering by id keeps the snapshot, and the fingerprint taken from it, independent of the order
  // in which the windows were collected.
  std::stable_sort(windows.begin(), windows.end(),
                   [](const BrowserWindow* a, const BrowserWindow* b) { return a->id < b->id; });
  std::vector<std::vector<std::string>> urls;
  for (const BrowserWindow* window : windows) {
    auto tabs = collect_sync_tab_urls(window->tabs, state);
    if (!tabs.empty()) urls.push_back(std::move(tabs));
  }
  return build_sync_snapshot(state.prefs, state.storage, urls, profile_file("prefs.json"), sync_now_ms());
}

void request_sync_round(ShellState& state, SyncSnapshot snapshot) {
  if (!state.account) return;
  start_sync_round(state.sync, *state.account, std::move(snapshot),
                   [proxy = state.proxy](std::unique_ptr<SyncRoundResult> result) {
                     // A loop that has ended drops the result: the browser is quitting.
                     (void)proxy.post(user_event::SyncRoundDone{std::move(result)});
                   });
}

namespace {

// The round's input; none, with the controller failed, when the local data
// cannot be read whole: a round would push every missing item as deleted.
std::optional<SyncSnapshot> snapshot_for_round(ShellState& state) {
  auto snapshot = collect_sync_snapshot(state);
  if (snapshot) return std::move(*snapshot);
  state.sync.state = sync_state::Failed{snapshot.error().summary()};
  return std::nullopt;
}

}  // namespace

// The snapshot comes before the due check because that check needs its fingerprint. Unreadable
// local data therefore sets the controller to Failed even when no round was due.
void sync_if_due(ShellState& state, bool on_focus) {
  if (!is_sync_service_available(state.account)) return;
  auto snapshot = snapshot_for_round(state);
  if (!snapshot) return;
  if (!should_push_round(state.sync, state.account, sync_fingerprint(*snapshot), on_focus, sync_now_ms()))
    return;
  request_sync_round(state, std::move(*snapshot));
}

// Skips the due check, so unchanged data starts a round as well.
void sync_now(ShellState& state) {
  if (!is_sync_service_available(state.account)) return;
  if (auto snapshot = snapshot_for_round(state)) request_sync_round(state, std::move(*snapshot));
}

}  // namespace velmorin
