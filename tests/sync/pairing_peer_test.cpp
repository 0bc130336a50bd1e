// Two or three devices of one account, each with its own sync folder and
// store, hand each other the cloud profile's key through the cloud test
// peer: by the recovery code, by a key request approved on a device that
// holds the key, and by an Add-a-device link.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/encoding.h"
#include "base/unicode.h"
#include "sync/add_device_offers.h"
#include "sync/apply_pairing_event.h"
#include "sync/cloud_browser.h"
#include "sync/key_requests.h"
#include "sync/pairing_crypto.h"
#include "sync/pairing_link.h"
#include "sync/sync_files.h"
#include "test_support/scoped_env.h"

namespace velmorin {
namespace {

using sync_testing::account_named;
using sync_testing::Browser;
using sync_testing::peer;

class DevicePairing : public ::testing::Test {
 protected:
  void SetUp() override {
    peer().reset();
    peer().set_tokens({{"token-a", "alice"}});
    // The first device makes the cloud profile; the second has none of its key.
    ASSERT_TRUE(first_.sync(alice_)->outcome.has_value());
    ASSERT_TRUE(first_.controller.shown_code);
    second_.sync(alice_);
    ASSERT_TRUE(std::holds_alternative<sync_state::NeedsKey>(second_.controller.state));
  }

  // The next report of the device's workers, applied as its UI thread would.
  PairingOutcome apply_next(Browser& device) {
    auto event = device.inbox.next();
    EXPECT_TRUE(event) << "no pairing event in time";
    if (!event) return {};
    return apply_pairing_event(device.controller, std::move(*event), alice_, sync_now_ms());
  }

  // The second device asks; the first lists its request.
  PairRequestRow ask_and_list() {
    start_key_request(second_.controller, alice_, second_.inbox.poster());
    apply_next(second_);
    EXPECT_TRUE(std::holds_alternative<key_request_status::Waiting>(second_.controller.key_request->status));
    first_.controller.state = sync_state::Synced{};
    start_pair_request_poll(first_.controller, alice_, first_.inbox.poster());
    PairingOutcome listed = apply_next(first_);
    EXPECT_EQ(listed.new_requests.size(), 1u);
    return listed.new_requests.empty() ? PairRequestRow{} : listed.new_requests[0];
  }

  bool opens_profile(Browser& device) {
    return device.sync(alice_)->outcome.has_value() &&
           std::holds_alternative<sync_state::Synced>(device.controller.state);
  }

  bool same_key(const Browser& a, const Browser& b) {
    auto key_a = load_recovery_code(a.controller, alice_);
    auto key_b = load_recovery_code(b.controller, alice_);
    return key_a && key_b && *key_a == *key_b;
  }

  ScopedEnv store_url_{"VELMORIN_PROFILE_STORE", peer().base_url().c_str()};
  ScopedEnv no_keystore_{"VELMORIN_NO_KEYSTORE", ""};
  // The name the owner gave the machine, read first: requests carry it.
  ScopedEnv computer_name_{"COMPUTERNAME", " Desk 7\t"};
  AccountState alice_ = account_named("alice");
  Browser first_{{"https://first.example/"}};
  Browser second_{{"https://second.example/"}};
};

TEST_F(DevicePairing, TheRecoveryCodeTypedLooselyUnlocks) {
  // Lower case, blanks for some dashes, blanks around.
  std::string typed = "  " + to_lower_unicode(*first_.controller.shown_code) + " ";
  std::replace(typed.begin(), typed.begin() + 20, '-', ' ');
  ASSERT_TRUE(unlock_with_recovery_code(second_.controller, typed));
  EXPECT_TRUE(opens_profile(second_));
  EXPECT_TRUE(same_key(first_, second_));
}

TEST_F(DevicePairing, AnApprovedRequestUnlocksTheNewDevice) {
  const PairRequestRow row = ask_and_list();
  // The code the approving device shows is the one the new device shows.
  EXPECT_EQ(row.code, derive_pairing_code(second_.controller.key_request->keys.public_key));
  EXPECT_EQ(row.device, "Desk 7 (Linux)");

  EXPECT_EQ(approve_pair_request(first_.controller, alice_, row.id, first_.inbox.poster()), std::nullopt);
  PairingOutcome approved = apply_next(first_);
  EXPECT_EQ(approved.notice, "Approved " + row.device + ". It unlocks in a few seconds.");
  EXPECT_TRUE(first_.controller.requests.empty());

  PairingOutcome answered = apply_next(second_);
  EXPECT_TRUE(std::holds_alternative<key_request_status::Received>(second_.controller.key_request->status));
  ASSERT_TRUE(answered.run_round);
  EXPECT_TRUE(opens_profile(second_));
  EXPECT_TRUE(same_key(first_, second_));
  EXPECT_FALSE(second_.controller.key_request);

  // Answered once: a second approval from another device is refused by the service.
  Browser third({});
  third.controller.requests = {row};
  ASSERT_TRUE(unlock_with_recovery_code(third.controller, *first_.controller.shown_code));
  ASSERT_TRUE(opens_profile(third));
  approve_pair_request(third.controller, alice_, row.id, third.inbox.poster());
  EXPECT_EQ(apply_next(third).notice, row.device + " was already approved on another device");
}

TEST_F(DevicePairing, ADeclinedRequestEndsDeclined) {
  const PairRequestRow row = ask_and_list();
  decline_pair_request(first_.controller, alice_, row.id, first_.inbox.poster());
  PairingOutcome declined = apply_next(first_);
  EXPECT_EQ(declined.activity_lines.size(), 1u);
  EXPECT_TRUE(first_.controller.requests.empty());

  apply_next(second_);
  EXPECT_TRUE(std::holds_alternative<key_request_status::Declined>(second_.controller.key_request->status));
  EXPECT_TRUE(std::holds_alternative<sync_state::NeedsKey>(second_.controller.state));
  EXPECT_FALSE(load_recovery_code(second_.controller, alice_));
}

TEST_F(DevicePairing, AnUnansweredRequestExpires) {
  peer().set_pairing_lifetime(1);
  start_key_request(second_.controller, alice_, second_.inbox.poster());
  apply_next(second_);
  ASSERT_TRUE(std::holds_alternative<key_request_status::Waiting>(second_.controller.key_request->status));
  apply_next(second_);
  EXPECT_TRUE(std::holds_alternative<key_request_status::Expired>(second_.controller.key_request->status));

  // The expired request is no longer offered to the other devices.
  first_.controller.state = sync_state::Synced{};
  start_pair_request_poll(first_.controller, alice_, first_.inbox.poster());
  EXPECT_TRUE(apply_next(first_).new_requests.empty());
}

TEST_F(DevicePairing, AnAddADeviceLinkGivesTheKeyOnceAndNeverAgain) {
  ASSERT_EQ(create_add_device_offer(first_.controller, alice_, first_.inbox.poster()), std::nullopt);
  apply_next(first_);
  ASSERT_TRUE(first_.controller.offer);
  const std::string link = first_.controller.offer->link;

  ASSERT_EQ(open_pairing_link(second_.controller, link, alice_, second_.inbox.poster(), sync_now_ms()),
            PairingLinkOutcome::Fetching);
  PairingOutcome fetched = apply_next(second_);
  ASSERT_TRUE(fetched.run_round) << fetched.notice.value_or("");
  EXPECT_TRUE(opens_profile(second_));
  EXPECT_TRUE(same_key(first_, second_));

  Browser third({});
  third.sync(alice_);
  ASSERT_EQ(open_pairing_link(third.controller, link, alice_, third.inbox.poster(), sync_now_ms()),
            PairingLinkOutcome::Fetching);
  PairingOutcome again = apply_next(third);
  EXPECT_EQ(again.notice, "That code was used already or has expired. Make a new one on your other device.");
  EXPECT_FALSE(again.run_round);
  EXPECT_FALSE(load_recovery_code(third.controller, alice_));

  // The service never saw the link's secret.
  const std::string secret = encode_base64url(parse_pairing_link(link)->secret.span());
  for (const auto& entry : peer().log())
    EXPECT_EQ(entry.dump().find(secret), std::string::npos) << entry.dump();
}

}  // namespace
}  // namespace velmorin
