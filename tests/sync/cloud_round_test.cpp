// Two browsers' sync controllers, each with its own real store and sync
// folder, against the cloud-profile test peer: convergence, merging of
// conflicting edits, preconditions, the service's refusals and faults.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "base/clock.h"
#include "base/files.h"
#include "sync/cloud_browser.h"
#include "sync/crypto.h"
#include "sync/sync_files.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using sync_testing::account_named;
using sync_testing::Browser;
using sync_testing::CloudPeer;
using sync_testing::peer;

class CloudRound : public ::testing::Test {
 protected:
  void SetUp() override {
    peer().reset();
    peer().set_tokens({{"token-a", "alice"}});
  }
  ScopedEnv store_url_{"VELMORIN_PROFILE_STORE", peer().base_url().c_str()};
  ScopedEnv no_keystore_{"VELMORIN_NO_KEYSTORE", ""};
  AccountState alice_ = account_named("alice");
};

bool synced(const SyncController& c) {
  return std::holds_alternative<sync_state::Synced>(c.state);
}

std::string failure_text(const SyncController& c) {
  auto* failed = std::get_if<sync_state::Failed>(&c.state);
  return failed ? failed->text : std::string(sync_state_name(c.state));
}

int requests_to(const JsonValue& log, std::string_view method, std::string_view path) {
  int n = 0;
  for (const auto& entry : log) n += entry["method"] == method && entry["path"] == path;
  return n;
}

// The first device claims the empty profile; the second needs its recovery code.
void pair_devices(Browser& first, Browser& second, const AccountState& account) {
  ASSERT_TRUE(first.sync(account)->outcome.has_value());
  ASSERT_TRUE(first.controller.shown_code && first.controller.shown_code_is_new);
  auto needs = second.sync(account);
  ASSERT_TRUE(std::holds_alternative<sync_state::NeedsKey>(second.controller.state));
  ASSERT_TRUE(unlock_with_recovery_code(second.controller, *first.controller.shown_code));
  ASSERT_TRUE(second.sync(account)->outcome.has_value()) << failure_text(second.controller);
}

TEST_F(CloudRound, TwoBrowsersConvergeOnSettingsBookmarksAndTabs) {
  Browser a({"https://a.example/one", "https://a.example/two"});
  Browser b({"https://b.example/"});
  pair_devices(a, b, alice_);

  ASSERT_TRUE(set_pref(a.prefs, "theme", "light"));
  ASSERT_TRUE(upsert_bookmark(a.storage, "https://news.example/", "News", 1700000000));
  a.sync(alice_);
  ASSERT_TRUE(synced(a.controller)) << failure_text(a.controller);
  b.sync(alice_);
  ASSERT_TRUE(synced(b.controller)) << failure_text(b.controller);
  EXPECT_EQ(b.prefs.theme, "light");
  EXPECT_EQ(b.bookmarks(), (std::map<std::string, std::string>{{"https://news.example/", "News"}}));
  ASSERT_EQ(b.controller.other_devices.size(), 1u);
  EXPECT_EQ(b.controller.other_devices[0].windows, a.windows);

  // Edited on the second, seen on the first; the first also learns the second's tabs.
  ASSERT_TRUE(upsert_bookmark(b.storage, "https://news.example/", "Daily news", 1700000000));
  b.sync(alice_);
  a.sync(alice_);
  EXPECT_EQ(a.bookmarks(), (std::map<std::string, std::string>{{"https://news.example/", "Daily news"}}));
  ASSERT_EQ(a.controller.other_devices.size(), 1u);
  EXPECT_EQ(a.controller.other_devices[0].windows, b.windows);

  // Deleted on the first, gone from the second.
  ASSERT_TRUE(delete_bookmark(a.storage, "https://news.example/"));
  a.sync(alice_);
  b.sync(alice_);
  EXPECT_TRUE(b.bookmarks().empty());
  EXPECT_TRUE(synced(a.controller) && synced(b.controller));
}

TEST_F(CloudRound, EditsMadeOnBothBeforeARoundMerge) {
  Browser a({}), b({});
  pair_devices(a, b, alice_);
  ASSERT_TRUE(upsert_bookmark(a.storage, "https://shared.example/", "Shared", 1700000000));
  a.sync(alice_);
  b.sync(alice_);
  ASSERT_EQ(b.bookmarks().count("https://shared.example/"), 1u);

  // Both edit the same bookmark and each adds one of its own; neither has synced since.
  ASSERT_TRUE(upsert_bookmark(a.storage, "https://shared.example/", "Title from a", 1700000000));
  ASSERT_TRUE(upsert_bookmark(a.storage, "https://only-a.example/", "A", 1700000001));
  ASSERT_TRUE(upsert_bookmark(b.storage, "https://shared.example/", "Title from b", 1700000000));
  ASSERT_TRUE(upsert_bookmark(b.storage, "https://only-b.example/", "B", 1700000002));
  ASSERT_TRUE(set_pref(b.prefs, "search_engine", "brave"));
  a.sync(alice_);
  b.sync(alice_);  // b's edit is the later one and wins the shared bookmark
  a.sync(alice_);

  const std::map<std::string, std::string> expected{{"https://only-a.example/", "A"},
                                                    {"https://only-b.example/", "B"},
                                                    {"https://shared.example/", "Title from b"}};
  EXPECT_EQ(a.bookmarks(), expected);
  EXPECT_EQ(b.bookmarks(), expected);
  EXPECT_EQ(a.prefs.search_engine, "brave");
}

// A bookmark that comes in with a password in its address (written by
// another client, or kept from before addresses were cleaned) is stored
// without it.
TEST_F(CloudRound, ABookmarkFromAnotherDeviceIsStoredWithoutUserInfo) {
  Browser a({}), b({});
  pair_devices(a, b, alice_);
  auto inserted = a.storage.conn.execute_batch(
      "INSERT INTO bookmarks (url, title, created_at) "
      "VALUES ('https://user:secret@bank.example/login', 'Bank', 1700000000)");
  ASSERT_TRUE(inserted) << inserted.error().display();
  a.sync(alice_);
  ASSERT_TRUE(synced(a.controller)) << failure_text(a.controller);
  b.sync(alice_);
  ASSERT_TRUE(synced(b.controller)) << failure_text(b.controller);
  EXPECT_EQ(b.bookmarks(), (std::map<std::string, std::string>{{"https://bank.example/login", "Bank"}}));
}

TEST_F(CloudRound, APreconditionFailureFetchesAndWritesAgain) {
  Browser a({"https://a.example/"});
  ASSERT_TRUE(upsert_bookmark(a.storage, "https://first.example/", "First", 1700000000));
  ASSERT_TRUE(a.sync(alice_)->outcome.has_value());
  ASSERT_TRUE(upsert_bookmark(a.storage, "https://x.example/", "X", 1700000000));
  peer().add_fault("PUT", "/collections/bookmarks", 412);
  auto before = peer().log().size();
  auto result = a.sync(alice_);
  ASSERT_TRUE(result->outcome.has_value()) << failure_text(a.controller);
  JsonValue log = peer().log();
  JsonValue round(log.begin() + std::ptrdiff_t(before), log.end());
  EXPECT_EQ(requests_to(round, "PUT", "/collections/bookmarks"), 2);
  EXPECT_EQ(requests_to(round, "GET", "/collections/bookmarks"), 2);
  // A write carries the version it read; only the claim of a new item uses If-None-Match.
  for (const auto& entry : round)
    if (entry["method"] == "PUT") {
      EXPECT_TRUE(entry["if_match"].is_string()) << entry.dump();
    }
}

TEST_F(CloudRound, FourConflictsInARowFailWithoutSavingAState) {
  Browser a({"https://a.example/"});
  ASSERT_TRUE(a.sync(alice_)->outcome.has_value());
  ASSERT_TRUE(upsert_bookmark(a.storage, "https://x.example/", "X", 1700000000));
  peer().add_fault("PUT", "/collections/bookmarks", 409, {}, 4);
  auto state_before = load_sync_state(a.dir.path() / "sync", *hash_current_account(a.controller, alice_));
  a.sync(alice_);
  EXPECT_EQ(failure_text(a.controller), "other devices are syncing; trying again shortly");
  EXPECT_EQ(load_sync_state(a.dir.path() / "sync", *hash_current_account(a.controller, alice_)),
            state_before);
}

TEST_F(CloudRound, BusyAnswerWaitsForRetryAfterAndFailuresBackOff) {
  Browser a({});
  peer().add_fault("GET", "/collections/key-check", 429, {{"Retry-After", "300"}});
  a.sync(alice_);
  EXPECT_EQ(failure_text(a.controller), "the cloud profile service is busy; Velmorin will try again later");
  const std::uint64_t start = a.controller.last_round_start;
  EXPECT_EQ(a.controller.retry_at, start + 300000);
  // Neither changed data nor focus shortens the wait the service asked for.
  EXPECT_FALSE(should_push_round(a.controller, alice_, "changed", true, start + 299999));
  EXPECT_TRUE(should_push_round(a.controller, alice_, "changed", false, start + 300000));

  // Without a named time, failures in a row wait 2 then 4 minutes.
  const std::uint64_t expected_waits[] = {240000, 480000};
  for (std::uint64_t wait : expected_waits) {
    peer().add_fault("GET", "/collections/key-check", 503);
    a.sync(alice_);
    EXPECT_EQ(failure_text(a.controller), "the cloud profile service is unreachable (HTTP 503)");
    EXPECT_EQ(a.controller.retry_at, a.controller.last_round_start + wait);
    EXPECT_FALSE(
        should_push_round(a.controller, alice_, "x", false, a.controller.last_round_start + wait - 1));
  }
  a.sync(alice_);
  EXPECT_TRUE(synced(a.controller));
  EXPECT_EQ(a.controller.retry_at, 0u);
}

TEST_F(CloudRound, RefusedTokenIsRenewedOnceAndATokenWithoutLifetimeIsUsed) {
  Browser a({});
  // No lifetime known: used as it is, no renewal.
  a.sync(alice_);
  EXPECT_TRUE(synced(a.controller));
  EXPECT_EQ(a.refreshes, 0);

  // The service refuses it: renewed once, the round runs with the new token.
  peer().set_tokens({{"token-b", "alice"}});
  a.refreshed_to = SyncToken{"token-b", 0};
  auto renewed = a.sync(alice_);
  EXPECT_TRUE(synced(a.controller)) << failure_text(a.controller);
  EXPECT_EQ(a.refreshes, 1);
  ASSERT_TRUE(renewed->refreshed_token);
  EXPECT_EQ(renewed->refreshed_token->access_token, "token-b");

  // The renewed token is refused too: the round ends there, after one renewal.
  a.token = {"token-a", 0};
  a.refreshed_to = SyncToken{"token-c", 0};
  a.refreshes = 0;
  a.sync(alice_);
  EXPECT_EQ(failure_text(a.controller), "your sign-in has expired");
  EXPECT_EQ(a.refreshes, 1);

  // A token about to expire is renewed before any call.
  a.token = {"token-a", std::uint64_t(unix_now_seconds()) + 30};
  a.refreshed_to = SyncToken{"token-b", 0};
  a.refreshes = 0;
  peer().reset();
  peer().set_tokens({{"token-b", "alice"}});
  a.sync(alice_);
  EXPECT_EQ(a.refreshes, 1);
  for (const auto& entry : peer().log()) EXPECT_EQ(entry["authorization"], "Bearer token-b");
}

struct Fault {
  const char* name;
  const char* method;
  const char* path;
  int status;  // 0: the connection is dropped
};

TEST_F(CloudRound, AFaultMidRoundLosesNothingAndTheNextRoundCompletes) {
  const Fault faults[] = {
      {"dropped connection on a write", "PUT", "/collections/bookmarks", 0},
      {"server error on a read", "GET", "/collections/tabs", 500},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    peer().reset();
    peer().set_tokens({{"token-a", "alice"}});
    Browser a({"https://a.example/"}), b({});
    pair_devices(a, b, alice_);
    ASSERT_TRUE(upsert_bookmark(a.storage, "https://kept.example/", "Kept", 1700000000));
    ASSERT_TRUE(set_pref(a.prefs, "theme", "light"));
    if (fault.status == 0)
      peer().add_closing_fault(fault.method, fault.path);
    else
      peer().add_fault(fault.method, fault.path, fault.status);
    a.sync(alice_);
    EXPECT_TRUE(std::holds_alternative<sync_state::Failed>(a.controller.state));
    EXPECT_EQ(a.bookmarks().at("https://kept.example/"), "Kept");
    EXPECT_EQ(a.prefs.theme, "light");

    a.sync(alice_);
    EXPECT_TRUE(synced(a.controller)) << failure_text(a.controller);
    b.sync(alice_);
    EXPECT_EQ(b.bookmarks().at("https://kept.example/"), "Kept");
    EXPECT_EQ(b.prefs.theme, "light");
  }
}

TEST_F(CloudRound, OverTheAllowanceIsReportedAndNothingLocalChanges) {
  Browser a({});
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(upsert_bookmark(a.storage, fmt::format("https://site{}.example/", i), "T", 1700000000));
  peer().set_allowance(2048);
  a.sync(alice_);
  peer().set_allowance(8 << 20);
  EXPECT_EQ(failure_text(a.controller), "your profile is larger than the cloud allowance");
  EXPECT_EQ(a.bookmarks().size(), 200u);
}

TEST_F(CloudRound, AResultForAnotherAccountIsDiscarded) {
  Browser a({});
  peer().set_tokens({{"token-a", "alice"}});
  std::unique_ptr<SyncRoundResult> posted;
  ASSERT_TRUE(upsert_bookmark(a.storage, "https://mine.example/", "Mine", 1700000000));
  auto request = prepare_sync_round(
      a.controller, alice_, a.snapshot(), [&](std::unique_ptr<SyncRoundResult> r) { posted = std::move(r); },
      sync_now_ms());
  ASSERT_TRUE(request);
  run_sync_round_thread(std::move(*request));
  ASSERT_TRUE(posted && posted->outcome.has_value());
  // Signed in as someone else by the time the result arrives.
  AppliedRound applied =
      apply_sync_round_result(a.controller, *posted, account_named("bob"), a.prefs, a.storage);
  EXPECT_FALSE(a.controller.busy);
  EXPECT_TRUE(std::holds_alternative<sync_state::Syncing>(a.controller.state));
  EXPECT_TRUE(applied.lines.empty());
  EXPECT_FALSE(a.controller.shown_code);
  EXPECT_FALSE(load_sync_state(a.dir.path() / "sync", posted->account_key));
}

TEST_F(CloudRound, AnUnreadableBookmarkListStopsTheRoundBeforeAnythingIsPushed) {
  Browser a({});
  ASSERT_TRUE(upsert_bookmark(a.storage, "https://x.example/", "X", 1700000000));
  a.sync(alice_);
  ASSERT_TRUE(a.storage.conn.execute_batch("DROP TABLE bookmarks").has_value());
  auto snapshot =
      build_sync_snapshot(a.prefs, a.storage, a.windows, a.dir.path() / "prefs.json", sync_now_ms());
  EXPECT_FALSE(snapshot.has_value());
}

TEST(ProfileClient, RetryAfterIsWholeSecondsCappedAtSixHours) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"120", 120},          {" +30 ", 30},
      {"999999", 21600},     {"-5", std::nullopt},
      {"", std::nullopt},    {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
      {"12x", std::nullopt}, {"18446744073709551616", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_retry_after(text), expected) << text;
  EXPECT_TRUE(std::holds_alternative<profile_error::Unexpected>(map_profile_status(418, std::nullopt)));
  EXPECT_EQ(fmt_profile_error(map_profile_status(502, std::nullopt)),
            "the cloud profile service is unreachable (HTTP 502)");
}

TEST(SyncFiles, KeyAndStateFilesAreOwnerOnlyAndLeaveNoTemporaryCopy) {
  TempDir dir;
  const auto folder = dir.path() / "sync";
  const SecretKey key = random_secret_key();
  ASSERT_TRUE(store_sync_key(folder, "0123456789abcdef", key));
  save_sync_state(folder, "0123456789abcdef", State{{}, 5});
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat st {};
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
  EXPECT_EQ(load_sync_key(folder, "0123456789abcdef"), key);
  EXPECT_FALSE(load_sync_key(folder, "fedcba9876543210"));
}

TEST(SyncFiles, AccountKeyIgnoresTrailingSlashesButNotLetterCase) {
  EXPECT_EQ(hash_sync_account("https://id.example", "u1"), hash_sync_account("https://id.example//", "u1"));
  EXPECT_NE(hash_sync_account("https://id.example", "u1"), hash_sync_account("https://id.example", "U1"));
  EXPECT_EQ(hash_sync_account("https://id.example", "u1").size(), 16u);
}

TEST(SyncFiles, AnUnusableDeviceRecordIsReplacedAndAGoodOneKept) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"id":"","last_account":null})", false},
      {R"({"last_account":"x"})", false},
      {"not json", false},
      {R"({"id":"00112233aabbccdd","last_account":"k","extra":1})", true},
  };
  for (const auto& [text, kept] : cases) {
    TempDir dir;
    ASSERT_TRUE(write_file_atomically(dir.path() / "device.json", text).has_value());
    Device device = load_or_create_device_record(dir.path());
    if (kept) {
      EXPECT_EQ(device, (Device{"00112233aabbccdd", "k"}));
    } else {
      EXPECT_EQ(device.id.size(), 16u) << text;
      EXPECT_FALSE(device.last_account) << text;
      EXPECT_EQ(load_or_create_device_record(dir.path()), device) << "the new record is written";
    }
  }
}

}  // namespace
}  // namespace velmorin
