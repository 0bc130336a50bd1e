#pragma once
// A browser profile's cloud-profile side for tests against the cloud test
// peer: its own store, settings, sync folder and open tabs, whole rounds run
// on the test's thread, and an inbox for the reports of its pairing workers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "peers/cloud/cloud_peer.h"
#include "profile/prefs.h"
#include "storage/storage.h"
#include "sync/apply_round.h"
#include "sync/pairing_workers.h"
#include "sync/snapshot.h"
#include "sync/sync_controller.h"
#include "test_support/temp_dir.h"

namespace velmorin::sync_testing {

inline constexpr const char* kIssuer = "https://id.example/";

inline CloudPeer& peer() {
  static CloudPeer shared;
  return shared;
}

inline AccountState account_named(std::string id) {
  AccountState account;
  account.id = std::move(id);
  account.email = account.id + "@example.com";
  return account;
}

// Pairing events as the UI thread would receive them. Shared with the
// workers, so a worker that outlives the test posts into a live queue.
class PairingInbox {
 public:
  PostPairingEvent poster() const {
    return [queue = queue_](std::unique_ptr<PairingEvent> event) {
      std::lock_guard lock(queue->mutex);
      queue->events.push_back(std::move(event));
      queue->arrived.notify_all();
      return true;
    };
  }

  // The next event, or null after `limit`.
  std::unique_ptr<PairingEvent> next(std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::unique_lock lock(queue_->mutex);
    if (!queue_->arrived.wait_for(lock, limit, [&] { return !queue_->events.empty(); })) return nullptr;
    auto event = std::move(queue_->events.front());
    queue_->events.pop_front();
    return event;
  }

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::unique_ptr<PairingEvent>> events;
  };
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

// One browser profile: its own store, settings, sync folder and open tabs.
struct Browser {
  TempDir dir;
  Storage storage = std::move(*open_storage(dir.path() / "velmorin.db"));
  Prefs prefs = default_prefs();
  SyncController controller = create_sync_controller(dir.path() / "sync");
  std::vector<std::vector<std::string>> windows;
  SyncToken token{"token-a", 0};
  std::atomic<int> refreshes{0};
  std::optional<SyncToken> refreshed_to;  // what the renewal gives
  PairingInbox inbox;

  explicit Browser(std::vector<std::string> tabs) : windows{std::move(tabs)} {
    controller.sign_in.issuer_base_url = [](const AccountState&) { return std::string(kIssuer); };
    controller.sign_in.current_token = [this](const AccountState&) { return std::optional(token); };
    controller.sign_in.make_refresher = [this](const AccountState&) -> SyncTokenRefresher {
      return [this] {
        ++refreshes;
        return refreshed_to;
      };
    };
  }
  // A key request's worker stops at its next check instead of polling on.
  ~Browser() {
    if (controller.key_request) controller.key_request->cancel->store(true);
  }

  SyncSnapshot snapshot() const {
    return std::move(*build_sync_snapshot(prefs, storage, windows, dir.path() / "prefs.json", sync_now_ms()));
  }

  // One whole round as the browser runs it, on this thread, and its result applied.
  std::unique_ptr<SyncRoundResult> sync(const AccountState& account) {
    std::unique_ptr<SyncRoundResult> posted;
    auto request = prepare_sync_round(
        controller, account, snapshot(), [&](std::unique_ptr<SyncRoundResult> r) { posted = std::move(r); },
        sync_now_ms());
    EXPECT_TRUE(request.has_value());
    if (!request) return nullptr;
    run_sync_round_thread(std::move(*request));
    EXPECT_TRUE(posted);
    AppliedRound applied = apply_sync_round_result(controller, *posted, account, prefs, storage);
    for (const auto& [name, value] : applied.settings) EXPECT_TRUE(set_pref(prefs, name, value));
    controller.last_fingerprint = sync_fingerprint(snapshot());
    return posted;
  }

  std::map<std::string, std::string> bookmarks() const {
    std::map<std::string, std::string> out;
    auto rows = list_dated_bookmarks(storage);
    EXPECT_TRUE(rows.has_value());
    if (rows)
      for (const auto& b : *rows) out[b.url] = b.title;
    return out;
  }
};

}  // namespace velmorin::sync_testing
