// Key requests without a service: the wait loop on a fake clock, the rows
// made from listed requests, and approving and declining them.
#include "sync/key_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/encoding.h"
#include "sync/crypto.h"
#include "sync/pairing_crypto.h"
#include "sync/pairing_fixture.h"
#include "sync/support.h"

namespace velmorin {
namespace {

using sync_testing::fails;
using sync_testing::kNow;
using sync_testing::OfflineDevice;
namespace ps = pairing_state;
namespace pe = profile_error;

using Poll = ProfileResult<PairingState>;

// The wait on a clock that moves only when the loop sleeps.
struct FakeWait {
  // Starts at kNow because run() counts the deadline from there. Neither the clock nor the poll
  // count is reset, so an object serves for a single run.
  std::uint64_t clock = kNow;
  std::vector<Poll> script;
  std::size_t polls = 0;
  std::vector<std::uint64_t> pauses;
  std::atomic<bool> cancel{false};
  // Raises the cancel flag from inside the pause, the way a user would while the loop sleeps.
  bool cancel_in_sleep = false;

  KeyAnswer run(std::uint64_t deadline_after) {
    // Each poll takes the next scripted result. at() throws once the script is used up, so a loop
    // that polls more often than a case expects fails instead of running on.
    return wait_for_key_answer([&] { return script.at(polls++); }, kNow + deadline_after, cancel,
                               [&](std::uint64_t ms) {
                                 // Records the pause before moving the clock, so the list holds
                                 // exactly what the loop asked for, including pauses cut short by
                                 // the deadline.
                                 pauses.push_back(ms);
                                 clock += ms;
                                 if (cancel_in_sleep) cancel = true;
                               },
                               [&] { return clock; });
  }
};

// The names stand in the order of the variant's alternatives and are picked by index(), so the two
// orders have to change together.
const char* answer_name(const KeyAnswer& answer) {
  static constexpr const char* names[] = {"Sealed", "Declined", "Gone", "Expired", "Cancelled", "Failed"};
  return names[answer.index()];
}

// The usual pause is 3 s. Busy asks for its own time, at least 3 s, or 15 s when it names none.
// Gone means Declined with more than 15 s left and Expired otherwise, so 15001 ms is declined and
// 15000 ms expired. After an unreachable or odd poll, Gone stays Gone, since the loop can no
// longer tell what happened. Busy keeps that doubt and Waiting clears it.
TEST(KeyAnswerWait, PausesAndOutcomes) {
  const JsonValue sealed = JsonValue::object();
  const struct {
    const char* what;
    std::vector<Poll> script;
    std::uint64_t deadline_after;
    std::vector<std::uint64_t> pauses;
    const char* answer;
  } cases[] = {
      {"answered after one wait", {ps::Waiting{}, ps::Sealed{sealed}}, 600000, {3000}, "Sealed"},
      {"busy 1 s waits the 3 s floor", {fails(pe::Busy{1}), ps::Sealed{sealed}}, 600000, {3000}, "Sealed"},
      {"busy 20 s", {fails(pe::Busy{20}), ps::Sealed{sealed}}, 600000, {20000}, "Sealed"},
      {"busy without a time", {fails(pe::Busy{}), ps::Sealed{sealed}}, 600000, {15000}, "Sealed"},
      {"a pause stops at the deadline", {fails(pe::Busy{})}, 5000, {5000}, "Expired"},
      {"gone with 20 s left", {ps::Gone{}}, 20000, {}, "Declined"},
      {"gone with 10 s left", {ps::Gone{}}, 10000, {}, "Expired"},
      {"gone with exactly 15 s left", {ps::Gone{}}, 15000, {}, "Expired"},
      {"gone with 15.001 s left", {ps::Gone{}}, 15001, {}, "Declined"},
      {"gone right after an unreachable poll",
       {fails(pe::Unreachable{"x"}), ps::Gone{}},
       600000,
       {3000},
       "Gone"},
      {"an odd answer counts as an error too",
       {fails(pe::Unexpected{"x"}), ps::Gone{}},
       600000,
       {3000},
       "Gone"},
      {"busy keeps the error seen",
       {fails(pe::Unreachable{"x"}), fails(pe::Busy{}), ps::Gone{}},
       600000,
       {3000, 15000},
       "Gone"},
      {"waiting clears the error seen",
       {fails(pe::Unreachable{"x"}), ps::Waiting{}, ps::Gone{}},
       600000,
       {3000, 3000},
       "Declined"},
      {"an expired sign-in ends the wait", {fails(pe::SignInExpired{})}, 600000, {}, "Failed"},
      {"too many pairings ends the wait", {fails(pe::TooManyPairings{})}, 600000, {}, "Failed"},
      {"over allowance ends the wait", {fails(pe::OverAllowance{})}, 600000, {}, "Failed"},
      {"nothing before the deadline", {ps::Waiting{}, ps::Waiting{}}, 4000, {3000, 1000}, "Expired"},
  };
  for (const auto& c : cases) {
    FakeWait wait;
    wait.script = c.script;
    // In the last case, with 4000 ms to go, the loop polls, sleeps 3000, polls again and sleeps
    // the remaining 1000. It then reports Expired without a third poll, for which the script has
    // no entry.
    const KeyAnswer answer = wait.run(c.deadline_after);
    EXPECT_STREQ(answer_name(answer), c.answer) << c.what;
    EXPECT_EQ(wait.pauses, c.pauses) << c.what;
  }
}

// A failed wait must keep which error ended it, since the caller needs to tell an expired sign-in
// from the others.
TEST(KeyAnswerWait, FailedCarriesTheErrorAndSealedTheObject) {
  FakeWait failed;
  failed.script = {fails(pe::SignInExpired{})};
  auto answer = failed.run(600000);
  ASSERT_TRUE(std::holds_alternative<key_answer::Failed>(answer));
  EXPECT_TRUE(std::holds_alternative<pe::SignInExpired>(std::get<key_answer::Failed>(answer).error));

  FakeWait sealed;
  // An object with just one field is no complete answer, yet it comes back unchanged: the wait
  // does not look inside the sealed object.
  sealed.script = {ps::Sealed{JsonValue{{"epk", "e"}}}};
  answer = sealed.run(600000);
  ASSERT_TRUE(std::holds_alternative<key_answer::Sealed>(answer));
  EXPECT_EQ(std::get<key_answer::Sealed>(answer).sealed, (JsonValue{{"epk", "e"}}));
}

TEST(KeyAnswerWait, CancelStopsBeforeThePollAndAfterASleep) {
  FakeWait before;
  // The script is empty, so a poll made before the flag is looked at would throw.
  before.cancel = true;
  EXPECT_TRUE(std::holds_alternative<key_answer::Cancelled>(before.run(600000)));
  EXPECT_EQ(before.polls, 0u);

  FakeWait during;
  // The second entry would end the wait with an answer. Getting Cancelled after one poll shows
  // that the flag is checked between the sleep and the next poll.
  during.script = {fails(pe::Busy{}), ps::Sealed{JsonValue::object()}};
  during.cancel_in_sleep = true;
  EXPECT_TRUE(std::holds_alternative<key_answer::Cancelled>(during.run(600000)));
  EXPECT_EQ(during.polls, 1u);
}

// Runs on the real clock, unlike the tests above, because the splitting of the sleep into short
// steps is what is being tested.
TEST(KeyAnswerWait, TheSleepEndsSoonAfterTheCancelFlag) {
  std::atomic<bool> flag{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    flag = true;
  });
  sleep_until_or_flag(flag, 15000);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The time is taken before the join so that the join does not count. The join has to come before
  // the flag and the thread object go out of scope.
  canceller.join();
  // Steps of at most 250 ms; a loaded machine gets some slack.
  EXPECT_LT(waited, std::chrono::milliseconds(2000));

  // With the flag already up the call must return without a first step: the 100 ms limit is below
  // the 250 ms a step may take.
  flag = true;
  const auto again = std::chrono::steady_clock::now();
  sleep_until_or_flag(flag, 15000);
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(100));
}

// Makes a new key pair on each call and drops the secret half, which is enough where nothing gets
// opened. A test that compares keys has to keep the returned text.
std::string public_key_text() {
  return encode_base64url(make_key_request_keys().public_key);
}

// Copies without checking, so the text must decode to no more bytes than a PublicKey holds. Here
// it is given texts from public_key_text().
PublicKey public_key_of(std::string_view text) {
  PublicKey key;
  auto bytes = decode_base64url(text);
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

// An id must have 1 to 64 characters and no dot, and the key must have its full length; 31 bytes
// is one too few. Of the seven requests, the first, the one with 64 characters and the one with
// the long name remain, in their listed order.
TEST(PairRequestRows, UnusableRequestsAreLeftOutAndNamesCleaned) {
  const std::string pub = public_key_text();
  const std::vector<PairRequest> listed = {
      {"ok-1", "Laptop", pub, nullptr},
      {"has.dot", "x", pub, nullptr},
      {std::string(65, 'a'), "x", pub, nullptr},
      {std::string(64, 'b'), "  ", pub, nullptr},
      {"short-key", "x", encode_base64url(Bytes(31, 7)), nullptr},
      {"long-name", std::string(70, 'n'), pub, nullptr},
      {"", "x", pub, nullptr},
  };
  // The second argument lists the ids being answered already, so a fresh listing does not make
  // such a row look idle again.
  const auto rows = describe_pair_requests(listed, {"long-name"});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "ok-1");
  EXPECT_EQ(rows[0].device, "Laptop");
  EXPECT_EQ(rows[0].pub, pub);
  // The code is derived from the public key itself, so the person comparing codes is really
  // comparing keys.
  EXPECT_EQ(rows[0].code, derive_pairing_code(public_key_of(pub)));
  EXPECT_FALSE(rows[0].answering);
  // A name of blanks only is replaced by a general one, and the name of 70 characters is cut to
  // 60. Neither makes the request unusable.
  EXPECT_EQ(rows[1].device, "A new device");
  EXPECT_EQ(rows[2].device, std::string(60, 'n'));
  EXPECT_TRUE(rows[2].answering);
}

class Approving : public ::testing::Test {
 protected:
  void SetUp() override {
    // One idle row and one already being answered, so tests can show that a call touches the row
    // it names.
    device_.controller.requests = {{"req-1", "Phone", public_key_text(), "111 222", false},
                                   {"req-2", "Tablet", public_key_text(), "333 444", true}};
  }
  // Stands in for the callback a worker would use to report back. Being called at all fails the
  // test, so these tests cover just what happens before a worker starts.
  PostPairingEvent never_called() {
    return [](std::unique_ptr<PairingEvent>) {
      ADD_FAILURE() << "no worker may start without a token";
      return false;
    };
  }
  OfflineDevice device_;
};

// The missing key is noticed before the row is marked; otherwise the row would stay marked as
// answering with nothing under way.
TEST_F(Approving, WithoutTheKeyThisDeviceCannotApprove) {
  auto text = approve_pair_request(device_.controller, device_.account, "req-1", never_called());
  EXPECT_EQ(text, "This device doesn't have the cloud profile's key");
  EXPECT_FALSE(device_.controller.requests[0].answering);
}

// No text means there is nothing to tell the user, not that an approval began. A second press on a
// busy row and a press on a row that has just vanished both end quietly, and both rows stay.
TEST_F(Approving, ARowAlreadyAnsweringOrUnknownStartsNothing) {
  device_.give_key(sync_test::counting_key());
  EXPECT_EQ(approve_pair_request(device_.controller, device_.account, "req-2", never_called()), std::nullopt);
  EXPECT_EQ(approve_pair_request(device_.controller, device_.account, "nope", never_called()), std::nullopt);
  decline_pair_request(device_.controller, device_.account, "req-2", never_called());
  EXPECT_EQ(device_.controller.requests.size(), 2u);
}

// The mark is set within the call itself, before any result can arrive, which is what makes a
// second press harmless.
TEST_F(Approving, ApprovingAndDecliningMarkTheRowAsAnswering) {
  device_.give_key(sync_test::counting_key());
  EXPECT_EQ(approve_pair_request(device_.controller, device_.account, "req-1", never_called()), std::nullopt);
  EXPECT_TRUE(device_.controller.requests[0].answering);

  device_.controller.requests.push_back({"req-3", "Watch", public_key_text(), "555 666", false});
  decline_pair_request(device_.controller, device_.account, "req-3", never_called());
  EXPECT_TRUE(device_.controller.requests[2].answering);
}

TEST_F(Approving, AKeyThatCannotBeSealedToDropsTheRow) {
  device_.give_key(sync_test::counting_key());
  device_.controller.requests[0].pub = encode_base64url(Bytes(32, 0));  // a low-order point
  auto text = approve_pair_request(device_.controller, device_.account, "req-1", never_called());
  // The key has the right length, so it gets past the length rule for rows and fails at the
  // sealing step. Trying again with the same key would fail the same way, so the row is removed
  // and the text names the device.
  EXPECT_EQ(text, "Couldn't approve Phone: " + pairing_error_to_string(PairingError::KeyUnusable));
  EXPECT_EQ(collect_pair_request_ids(device_.controller.requests), std::vector<std::string>{"req-2"});
}

// Starting from a state where a poll is due, the steps change one condition at a time: no account,
// a state other than synced or syncing, a poll still running, the next poll time not reached, and
// an organization account.
TEST(PairRequestPoll, DueOnlyAfterASyncWhileSyncingOrSynced) {
  OfflineDevice device;
  SyncController& c = device.controller;
  const std::optional<AccountState> account = device.account;
  c.state = sync_state::Synced{};
  EXPECT_FALSE(is_pair_request_poll_due(c, account, kNow));  // never synced
  c.last_sync = kNow - 1000;
  EXPECT_TRUE(is_pair_request_poll_due(c, account, kNow));
  EXPECT_FALSE(is_pair_request_poll_due(c, std::nullopt, kNow));
  c.state = sync_state::Syncing{};
  EXPECT_TRUE(is_pair_request_poll_due(c, account, kNow));
  c.state = sync_state::NeedsKey{};
  EXPECT_FALSE(is_pair_request_poll_due(c, account, kNow));
  c.state = sync_state::Synced{};
  c.poll_busy = true;
  EXPECT_FALSE(is_pair_request_poll_due(c, account, kNow));
  c.poll_busy = false;
  // The limit is inclusive: with the next poll at kNow + 1, nothing is due at kNow and a poll is
  // due at kNow + 1.
  c.next_poll_at = kNow + 1;
  EXPECT_FALSE(is_pair_request_poll_due(c, account, kNow));
  EXPECT_TRUE(is_pair_request_poll_due(c, account, kNow + 1));
  AccountState org = device.account;
  // Time and state are the same as in the check just before, which was due, so the issuer kind
  // alone makes the difference.
  org.issuer = {AccountIssuerKind::Org, "acme"};
  EXPECT_FALSE(is_pair_request_poll_due(c, org, kNow + 1));
}

}  // namespace
}  // namespace velmorin
