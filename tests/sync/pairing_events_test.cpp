// Applying pairing workers' reports, Add-a-device offers and pairing links,
// without a service: each report is made by hand and applied as the UI
// thread would.
#include <gtest/gtest.h>

#include "base/encoding.h"
#include "sync/add_device_offers.h"
#include "sync/apply_round.h"
#include "sync/controller_lifecycle.h"
#include "sync/key_requests.h"
#include "sync/pairing_crypto.h"
#include "sync/pairing_fixture.h"
#include "sync/pairing_link.h"
#include "sync/support.h"

namespace velmorin {
namespace {

using sync_testing::fails;
using sync_testing::kNow;
using sync_testing::OfflineDevice;
namespace pa = pairing_activity;
namespace pe = profile_error;

// Each call makes a fresh key pair and keeps only the public half, so two calls with the same id
// give different requests. Tests that need an unchanged listing must reuse one vector instead of
// calling this again.
PairRequest listed(std::string id, std::string device) {
  return PairRequest{std::move(id), std::move(device), encode_base64url(make_key_request_keys().public_key),
                     nullptr};
}

// Takes the event by value and returns false, so the event is destroyed on return and never
// reaches a controller. The only reports a test sees are then those it applies by hand.
PostPairingEvent nowhere() {
  return [](std::unique_ptr<PairingEvent>) { return false; };
}

// Googletest builds a new fixture for each test, so serials, rows and announced ids start afresh
// every time. c_ refers into device_ and must stay declared after it, because members are
// initialized in declaration order.
class ApplyingEvents : public ::testing::Test {
 protected:
  OfflineDevice device_;
  SyncController& c_ = device_.controller;
};

// Each of the first three calls breaks one condition: the wrong account, no account, no token. The
// fourth meets them all. Checking that the list is still empty before it shows which call
// delivered the token.
TEST(RenewedTokens, GoToTheSignInOnlyWhileTheAccountTheWorkerServedIsSignedIn) {
  OfflineDevice device;
  std::vector<std::string> taken;
  device.controller.sign_in.take_refreshed = [&](const SyncToken& token) {
    taken.push_back(token.access_token);
  };
  // The worker's account is named by its hashed key, not by the account itself. It is taken here
  // while alice is the account, as a worker would have it from the time it started.
  const std::string served = device.account_key();
  const SyncToken renewed{"renewed", 0};

  // Another account signed in meanwhile, nobody signed in, nothing renewed.
  take_renewed_token(device.controller, sync_testing::account_named("bob"), renewed, served);
  take_renewed_token(device.controller, std::nullopt, renewed, served);
  take_renewed_token(device.controller, device.account, std::nullopt, served);
  EXPECT_TRUE(taken.empty());
  take_renewed_token(device.controller, device.account, renewed, served);
  EXPECT_EQ(taken, std::vector<std::string>{"renewed"});
}

// A report carries the key of the account its worker served. On a mismatch its rows are discarded,
// but poll_busy must still be cleared, since the poll it stands for is over either way.
TEST_F(ApplyingEvents, AListingForAnotherAccountOnlyEndsThePoll) {
  c_.poll_busy = true;
  std::vector<PairRequest> list{listed("r1", "Phone")};
  // Calls apply_pairing_event directly because device_.apply stamps every report with the device's
  // own account key, which would hide the mismatch.
  PairingOutcome outcome = apply_pairing_event(
      c_, PairingEvent{std::nullopt, pa::RequestsListed{list}, "0000000000000000"}, device_.account, kNow);
  EXPECT_FALSE(c_.poll_busy);
  EXPECT_TRUE(c_.requests.empty());
  EXPECT_TRUE(outcome.activity_lines.empty() && outcome.new_requests.empty());

  c_.poll_busy = true;
  // The reverse case: the report's key is right for alice, but nobody is signed in when it is
  // applied, so there is no account to match it against.
  outcome = apply_pairing_event(
      c_, PairingEvent{std::nullopt, pa::RequestsListed{list}, device_.account_key()}, std::nullopt, kNow);
  EXPECT_FALSE(c_.poll_busy);
  EXPECT_TRUE(c_.requests.empty());
}

// The rows in c_.requests follow the latest listing, while the memory of announced ids outlives
// them. So r1 can leave the rows and return without being reported in new_requests again.
TEST_F(ApplyingEvents, EachRequestIsAnnouncedOnceInTheControllersLife) {
  const std::vector<PairRequest> both{listed("r1", "Phone"), listed("r2", "Tablet")};
  PairingOutcome first = device_.apply(pa::RequestsListed{both});
  ASSERT_EQ(first.new_requests.size(), 2u);
  EXPECT_EQ(first.new_requests[0].device, "Phone");
  ASSERT_EQ(first.activity_lines.size(), 2u);
  ASSERT_EQ(c_.requests.size(), 2u);
  // The code is read from the row because the public key behind it is made anew on each run. The
  // address in the text is the closed local port that the fixture sets as the service.
  EXPECT_EQ(first.activity_lines[0],
            "Found a request on 127.0.0.1:9 from \u201cPhone\u201d to join your cloud "
            "profile (code " +
                c_.requests[0].code + ")");
  EXPECT_TRUE(first.refresh_account_page);

  // An identical listing changes no row, so it neither adds activity lines nor asks for a page
  // refresh. Dropping r1 below does change the rows, and there the refresh is expected.
  PairingOutcome same = device_.apply(pa::RequestsListed{both});
  EXPECT_TRUE(same.new_requests.empty());
  EXPECT_TRUE(same.activity_lines.empty());
  EXPECT_FALSE(same.refresh_account_page);

  // Approved elsewhere, then listed again under the same id: no second dialog.
  PairingOutcome dropped = device_.apply(pa::RequestsListed{std::vector<PairRequest>{both[1]}});
  EXPECT_TRUE(dropped.refresh_account_page);
  PairingOutcome back = device_.apply(pa::RequestsListed{both});
  EXPECT_TRUE(back.new_requests.empty());
  EXPECT_EQ(collect_pair_request_ids(c_.requests), (std::vector<std::string>{"r1", "r2"}));
}

TEST_F(ApplyingEvents, AnAnswerOnItsWaySurvivesAPoll) {
  const std::vector<PairRequest> both{listed("r1", "Phone"), listed("r2", "Tablet")};
  device_.apply(pa::RequestsListed{both});
  ASSERT_EQ(c_.requests.size(), 2u);
  // answering exists only in the controller's row; a listing knows nothing of it. Applying a
  // listing must therefore carry the flag over by request id, or a poll arriving in mid-answer
  // would make r2 look unanswered.
  c_.requests[1].answering = true;
  device_.apply(pa::RequestsListed{both});
  ASSERT_EQ(c_.requests.size(), 2u);
  EXPECT_FALSE(c_.requests[0].answering);
  EXPECT_TRUE(c_.requests[1].answering);
}

// The service's wait is in seconds and next_poll_at in milliseconds: 45 gives kNow + 45000.
// Without a stated wait the delay is 120 seconds. After an Unreachable report the time still
// stands at kNow + 120000.
TEST_F(ApplyingEvents, ABusyServiceIsPolledLater) {
  device_.apply(pa::RequestsListed{fails(pe::Busy{45})});
  EXPECT_EQ(c_.next_poll_at, kNow + 45000);
  device_.apply(pa::RequestsListed{fails(pe::Busy{})});
  EXPECT_EQ(c_.next_poll_at, kNow + 120000);
  device_.apply(pa::RequestsListed{fails(pe::Unreachable{"down"})});
  EXPECT_EQ(c_.next_poll_at, kNow + 120000);
}

// Stored, Gone and AlreadyAnswered all remove the row, since none leaves anything to answer. A
// failed call keeps the row but clears answering, so the user can try again. Only Stored writes an
// activity line.
TEST_F(ApplyingEvents, ApprovalResults) {
  const struct {
    const char* id;
    ProfileResult<SealedPutOutcome> result;
    const char* notice;
    bool row_left;
    // Read only when row_left is true. In the "gone" case the report names an id with no row, so
    // r1 stays untouched with answering still set, and the notice falls back to "The new device".
    bool answering_left;
    std::size_t lines;
  } cases[] = {
      {"r1", SealedPutOutcome::Stored, "Approved Phone. It unlocks in a few seconds.", false, false, 1},
      {"r1", SealedPutOutcome::Gone, "Phone's request has expired", false, false, 0},
      {"r1", SealedPutOutcome::AlreadyAnswered, "Phone was already approved on another device", false, false,
       0},
      {"gone", SealedPutOutcome::AlreadyAnswered, "The new device was already approved on another device",
       true, true, 0},
      {"r1", fails(pe::SignInExpired{}), "Couldn't approve Phone: your sign-in has expired", true, false, 0},
  };
  for (const auto& c : cases) {
    // Every case starts from one row already marked as being answered, because the case before may
    // have removed it or cleared its flag.
    c_.requests = {{"r1", "Phone", "pub", "111 222", true}};
    PairingOutcome outcome = device_.apply(pa::ApproveDone{c.id, c.result});
    EXPECT_EQ(outcome.notice, c.notice);
    ASSERT_EQ(c_.requests.size(), c.row_left ? 1u : 0u) << c.notice;
    if (c.row_left) {
      EXPECT_EQ(c_.requests[0].answering, c.answering_left) << c.notice;
    }
    EXPECT_EQ(outcome.activity_lines.size(), c.lines) << c.notice;
    EXPECT_TRUE(outcome.refresh_account_page);
  }
}

// A failed decline leaves the row with answering cleared, and the same row is then used for the
// successful one. The empty braces in the second report are a result without an error.
TEST_F(ApplyingEvents, DeclineResults) {
  c_.requests = {{"r1", "Phone", "pub", "111 222", true}};
  PairingOutcome failed = device_.apply(pa::DeclineDone{"r1", fails(pe::Unreachable{"HTTP 503"})});
  EXPECT_EQ(failed.notice, "Couldn't decline Phone: the cloud profile service is unreachable (HTTP 503)");
  ASSERT_EQ(c_.requests.size(), 1u);
  EXPECT_FALSE(c_.requests[0].answering);

  PairingOutcome done = device_.apply(pa::DeclineDone{"r1", {}});
  EXPECT_FALSE(done.notice);
  EXPECT_TRUE(c_.requests.empty());
  EXPECT_EQ(done.activity_lines, std::vector<std::string>{"Declined \u201cPhone\u201d's request to join your "
                                                          "cloud profile (deleted it from 127.0.0.1:9)"});
}

// Starts every test with a device that lacks the key and has a request in progress. With no token
// no worker runs, so the test plays the worker and steers the request with reports that carry
// serial_.
class KeyRequestEvents : public ApplyingEvents {
 protected:
  void SetUp() override {
    c_.state = sync_state::NeedsKey{};
    start_key_request(c_, device_.account, nowhere());
    ASSERT_TRUE(c_.key_request);
    serial_ = c_.key_request->serial;
  }
  // An answer sealed to this device's request, as the approving device makes it.
  JsonValue answer_holding(std::string_view text) {
    // Needs pairing_id, which is empty until a RequestCreated report has been applied;
    // dereferencing it earlier is undefined behaviour. The answer is bound to both that id and the
    // request's public key.
    auto sealed =
        seal_key_answer(*c_.key_request->pairing_id, encode_base64url(c_.key_request->keys.public_key), text);
    // EXPECT with an early return, because ASSERT macros work only in functions returning void.
    // The caller gets a null JSON value and goes on.
    EXPECT_TRUE(sealed);
    if (!sealed) return JsonValue();
    return JsonValue(serialize_sealed_request(*sealed));
  }
  // The request's status; a failure (and the first status) once the request is gone.
  KeyRequestStatus status() {
    EXPECT_TRUE(c_.key_request) << "the key request is gone";
    return c_.key_request ? c_.key_request->status : KeyRequestStatus{};
  }
  std::uint64_t serial_ = 0;
};

TEST_F(KeyRequestEvents, CreationResults) {
  // A replaced request's result is ignored.
  EXPECT_FALSE(
      device_.apply(pa::RequestCreated{serial_ + 1, CreatedPairing{"old", 600}}).refresh_account_page);
  // Still Asking, the status a new request starts with: the report's serial is one too high, so
  // its pairing "old" was not taken up.
  EXPECT_TRUE(std::holds_alternative<key_request_status::Asking>(status()));

  PairingOutcome made = device_.apply(pa::RequestCreated{serial_, CreatedPairing{"p-1", 600}});
  EXPECT_EQ(c_.key_request->pairing_id, "p-1");
  EXPECT_TRUE(std::holds_alternative<key_request_status::Waiting>(status()));
  ASSERT_EQ(made.activity_lines.size(), 1u);
  EXPECT_TRUE(made.activity_lines[0].starts_with(
      "Asked your other devices for your cloud profile: sent 127.0.0.1:9 a request from \u201c"));

  // The serial alone decides whether a report counts, not the current status. A request that is
  // already Waiting can thus be fed one result after another, and each replaces the status.
  device_.apply(pa::RequestCreated{serial_, fails(pe::TooManyPairings{})});
  EXPECT_TRUE(std::holds_alternative<key_request_status::TooManyWaiting>(status()));
  device_.apply(pa::RequestCreated{serial_, fails(pe::OverAllowance{})});
  ASSERT_TRUE(std::holds_alternative<key_request_status::Failed>(status()));
  EXPECT_EQ(std::get<key_request_status::Failed>(status()).text,
            "your profile is larger than the cloud allowance");
}

// The answer holds the recovery code as text, not the raw key. Applying it opens the seal with the
// request's private key, parses the code into entered_key, moves the state from NeedsKey to Idle
// and asks for a sync round.
TEST_F(KeyRequestEvents, ARecoveryCodeFromTheOtherDeviceUnlocks) {
  device_.apply(pa::RequestCreated{serial_, CreatedPairing{"p-1", 600}});
  const SecretBytes code = format_recovery_code(sync_test::counting_key());
  PairingOutcome outcome =
      device_.apply(pa::RequestAnswered{serial_, key_answer::Sealed{answer_holding(secret_text(code))}});
  EXPECT_TRUE(std::holds_alternative<key_request_status::Received>(status()));
  EXPECT_TRUE(outcome.run_round);
  EXPECT_TRUE(std::holds_alternative<sync_state::Idle>(c_.state));
  ASSERT_TRUE(c_.entered_key);
  EXPECT_EQ(*c_.entered_key, sync_test::counting_key());
}

// Two separate failures: "hello" is sealed properly and opens but is no recovery code, while the
// second answer cannot be opened at all. Either way the request stays, with a Failed status that
// holds the reason.
TEST_F(KeyRequestEvents, AnswersThatDoNotUnlock) {
  device_.apply(pa::RequestCreated{serial_, CreatedPairing{"p-1", 600}});
  PairingOutcome not_a_code =
      device_.apply(pa::RequestAnswered{serial_, key_answer::Sealed{answer_holding("hello")}});
  EXPECT_FALSE(not_a_code.run_round);
  ASSERT_TRUE(std::holds_alternative<key_request_status::Failed>(status()));
  EXPECT_EQ(std::get<key_request_status::Failed>(status()).text,
            "the other device sent something that isn't a recovery code");
  EXPECT_EQ(c_.state, SyncState(sync_state::NeedsKey{false, true}));

  PairingOutcome garbage =
      device_.apply(pa::RequestAnswered{serial_, key_answer::Sealed{JsonValue{{"epk", 1}}}});
  ASSERT_EQ(garbage.activity_lines.size(), 1u);
  const std::string text = pairing_error_to_string(PairingError::AnswerDoesNotOpen);
  EXPECT_EQ(garbage.activity_lines[0],
            "Your other device's answer from 127.0.0.1:9 doesn't open on this device (" + text + ")");
  ASSERT_TRUE(std::holds_alternative<key_request_status::Failed>(status()));
  EXPECT_EQ(std::get<key_request_status::Failed>(status()).text, text);
}

TEST_F(KeyRequestEvents, HowAWaitEndedBecomesTheStatus) {
  device_.apply(pa::RequestAnswered{serial_, key_answer::Declined{}});
  EXPECT_TRUE(std::holds_alternative<key_request_status::Declined>(status()));
  device_.apply(pa::RequestAnswered{serial_, key_answer::Expired{}});
  EXPECT_TRUE(std::holds_alternative<key_request_status::Expired>(status()));
  device_.apply(pa::RequestAnswered{serial_, key_answer::Failed{pe::SignInExpired{}}});
  EXPECT_EQ(std::get<key_request_status::Failed>(status()).text, "your sign-in has expired");
  // Another request's result changes nothing.
  device_.apply(pa::RequestAnswered{serial_ + 7, key_answer::Gone{}});
  ASSERT_TRUE(c_.key_request);
  // Gone differs from the other endings: the request is dropped instead of being given a final
  // status, so the page must refresh, but the user gets no notice.
  PairingOutcome gone = device_.apply(pa::RequestAnswered{serial_, key_answer::Gone{}});
  EXPECT_FALSE(c_.key_request);
  EXPECT_TRUE(gone.refresh_account_page);
  EXPECT_FALSE(gone.notice);
}

TEST_F(KeyRequestEvents, ASecondRequestCancelsTheFirst) {
  // Copies the shared pointer, which keeps the flag alive after the request that owned it has been
  // replaced. The worker of the old request would learn from this flag that it should stop.
  auto first_cancel = c_.key_request->cancel;
  start_key_request(c_, device_.account, nowhere());
  ASSERT_TRUE(c_.key_request);
  EXPECT_TRUE(first_cancel->load());
  EXPECT_EQ(c_.key_request->serial, serial_ + 1);
  drop_key_request(c_);
  EXPECT_FALSE(c_.key_request);
}

class Offers : public ApplyingEvents {};

// create_add_device_offer returns the text of an error, or nullopt when there is none. Without the
// key it fails before marking an offer as pending.
TEST_F(Offers, WithoutTheKeyNoOfferIsMade) {
  EXPECT_EQ(create_add_device_offer(c_, device_.account, nowhere()),
            "This device doesn't have the cloud profile's key");
  EXPECT_FALSE(c_.offer_pending);
}

TEST_F(Offers, ASecondClickWhileOneIsOnItsWayDoesNothing) {
  device_.give_key(sync_test::counting_key());
  EXPECT_EQ(create_add_device_offer(c_, device_.account, nowhere()), std::nullopt);
  EXPECT_EQ(create_add_device_offer(c_, device_.account, nowhere()), std::nullopt);
  EXPECT_TRUE(c_.offer_pending);
  // A serial is drawn for each offer that starts, so 1 after two calls shows that the second
  // started nothing, although it too returned nullopt.
  EXPECT_EQ(c_.pairing_serial, 1u);
}

TEST_F(Offers, AResultOfACancelledOfferIsIgnoredAndTheNewerOfferStillArrives) {
  device_.give_key(sync_test::counting_key());
  create_add_device_offer(c_, device_.account, nowhere());
  const std::uint64_t first = c_.offer_serial;
  // Cancelling must also end the pending state. Otherwise the next create call would count as a
  // second click and do nothing, and no newer offer would exist.
  cancel_add_device_offer(c_, device_.account);
  create_add_device_offer(c_, device_.account, nowhere());
  // The late report's serial no longer matches, yet the service did make pairing o-1. It is handed
  // back in stale_pairings for deletion, while the pending newer offer is left alone.
  PairingOutcome late = device_.apply(pa::OfferCreated{first, CreatedPairing{"o-1", 600}});
  EXPECT_TRUE(c_.offer_pending) << "the newer offer is still on its way";
  EXPECT_FALSE(c_.offer);
  EXPECT_FALSE(late.refresh_account_page);
  EXPECT_EQ(late.stale_pairings, std::vector<std::string>{"o-1"}) << "nobody will show it: delete it";

  device_.apply(pa::OfferCreated{c_.offer_serial, CreatedPairing{"o-2", 600}});
  EXPECT_FALSE(c_.offer_pending);
  ASSERT_TRUE(c_.offer);
  EXPECT_EQ(c_.offer->pairing_id, "o-2");
}

TEST_F(Offers, AMadeOfferCarriesItsLinkAndExpiry) {
  device_.give_key(sync_test::counting_key());
  create_add_device_offer(c_, device_.account, nowhere());
  PairingOutcome made = device_.apply(pa::OfferCreated{c_.offer_serial, CreatedPairing{"o-1", 300}});
  ASSERT_TRUE(c_.offer);
  EXPECT_EQ(c_.offer->pairing_id, "o-1");
  // The lifetime of 300 is in seconds and is counted from the time the report is applied: kNow +
  // 300 * 1000 ms.
  EXPECT_EQ(c_.offer->expires_at, kNow + 300000);
  auto parsed = parse_pairing_link(c_.offer->link);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->offer_id, "o-1");
  // The link must carry the very secret the offer was sealed with, since the other device has no
  // other source for it.
  EXPECT_EQ(parsed->secret, c_.offer_secret);
  ASSERT_EQ(made.activity_lines.size(), 1u);
  // The secret stays in the link: no activity line carries it.
  EXPECT_EQ(made.activity_lines[0].find(encode_base64url(c_.offer_secret.span())), std::string::npos);
  EXPECT_EQ(made.activity_lines[0].find("velmorin://"), std::string::npos);
}

// offer_serial is read again after each create call, so every failure is stamped as the result of
// the current offer and is not ignored as stale.
TEST_F(Offers, CreationErrors) {
  device_.give_key(sync_test::counting_key());
  create_add_device_offer(c_, device_.account, nowhere());
  EXPECT_EQ(device_.apply(pa::OfferCreated{c_.offer_serial, fails(pe::TooManyPairings{})}).notice,
            "Too many devices are waiting; try again in a few minutes");
  create_add_device_offer(c_, device_.account, nowhere());
  EXPECT_EQ(device_.apply(pa::OfferCreated{c_.offer_serial, fails(pe::Unexpected{"HTTP 418"})}).notice,
            "Couldn't make a code to scan: unexpected answer from the cloud profile service (HTTP 418)");
  EXPECT_FALSE(c_.offer);
}

// An offer with one millisecond left is still live and its id is returned for deletion. At
// expires_at == now it counts as expired and nothing is returned. The offer is cleared in both
// cases.
TEST_F(Offers, OnlyAnUnexpiredOfferIsDeletedOnTheService) {
  c_.offer = AddDeviceOffer{"o-1", "link", kNow + 1};
  EXPECT_EQ(take_cancelled_offer(c_, kNow), "o-1");
  EXPECT_FALSE(c_.offer);
  c_.offer = AddDeviceOffer{"o-2", "link", kNow};
  EXPECT_EQ(take_cancelled_offer(c_, kNow), std::nullopt);
  EXPECT_FALSE(c_.offer);
}

// pairing_id is set in every case, so only the status decides: a Waiting request is still open on
// the service, the others have ended. The offer's id comes first, and the cancel flag is set
// whatever the status.
TEST_F(Offers, SignOutDeletesAWaitingRequestOnly) {
  const struct {
    KeyRequestStatus status;
    bool deleted;
  } cases[] = {
      {key_request_status::Waiting{}, true},    {key_request_status::Declined{}, false},
      {key_request_status::Expired{}, false},   {key_request_status::Received{}, false},
      {key_request_status::Failed{"x"}, false},
  };
  for (const auto& c : cases) {
    KeyRequest request;
    request.pairing_id = "req-9";
    request.status = c.status;
    // Must be copied before the request is moved into the controller; afterwards the local request
    // no longer holds the flag.
    auto cancel = request.cancel;
    c_.key_request = std::move(request);
    c_.offer = AddDeviceOffer{"o-1", "link", kNow + 60000};
    const auto ids = take_abandoned_pairings(c_, kNow);
    const std::vector<std::string> expected =
        c.deleted ? std::vector<std::string>{"o-1", "req-9"} : std::vector<std::string>{"o-1"};
    EXPECT_EQ(ids, expected) << c.status.index();
    EXPECT_TRUE(cancel->load());
    EXPECT_FALSE(c_.key_request);
  }
}

// What belongs to the account goes: rows, key request and sync state. The device identity, the
// sign-in hooks and an opened link stay, so the link can still be resumed after the next sign-in.
TEST_F(Offers, ResetAfterSignOutKeepsTheDeviceTheLinkAndTheHooks) {
  c_.link = PairingLink{"o-1", sync_test::counting_key(), kNow};
  c_.state = sync_state::Synced{};
  c_.requests = {{"r1", "Phone", "pub", "1", false}};
  start_key_request(c_, device_.account, nowhere());
  ASSERT_TRUE(c_.key_request);
  auto cancel = c_.key_request->cancel;
  const Device device = c_.device;
  reset_sync_controller(c_);
  EXPECT_TRUE(cancel->load());
  EXPECT_FALSE(c_.key_request);
  EXPECT_TRUE(c_.requests.empty());
  EXPECT_TRUE(std::holds_alternative<sync_state::Idle>(c_.state));
  EXPECT_EQ(c_.device, device);
  ASSERT_TRUE(c_.link);
  EXPECT_EQ(c_.link->offer_id, "o-1");
  EXPECT_TRUE(c_.sign_in.issuer_base_url);
}

class Links : public ApplyingEvents {
 protected:
  // The same counting key serves as the link's secret here and as the profile key elsewhere in
  // these tests; the two roles are separate.
  std::string link_ = format_pairing_link("o-1", sync_test::counting_key());
};

TEST_F(Links, ALinkOpenedSignedOutIsKeptForTenMinutes) {
  EXPECT_EQ(open_pairing_link(c_, "velmorin://pair?o=x", std::nullopt, nowhere(), kNow),
            PairingLinkOutcome::NotALink);
  EXPECT_FALSE(c_.link);
  EXPECT_EQ(open_pairing_link(c_, link_, std::nullopt, nowhere(), kNow), PairingLinkOutcome::Kept);
  ASSERT_TRUE(c_.link);
  EXPECT_EQ(c_.link->opened_at, kNow);

  // The limit is inclusive: at exactly 600000 ms the link is still fetched, at 600001 ms it is
  // not.
  const struct {
    std::uint64_t after;
    PairingLinkOutcome outcome;
  } cases[] = {
      {9 * 60000, PairingLinkOutcome::Fetching},
      {10 * 60000, PairingLinkOutcome::Fetching},
      {10 * 60000 + 1, PairingLinkOutcome::NothingToResume},
      {11 * 60000, PairingLinkOutcome::NothingToResume},
  };
  for (const auto& c : cases) {
    // Resuming uses up the link whatever the outcome, and a Fetching case leaves fetch_pending
    // set, so both are put back before each case.
    c_.link = PairingLink{"o-1", sync_test::counting_key(), kNow};
    c_.fetch_pending = false;
    EXPECT_EQ(resume_pairing_link(c_, device_.account, nowhere(), kNow + c.after), c.outcome) << c.after;
    EXPECT_FALSE(c_.link) << c.after;
    EXPECT_EQ(c_.fetch_pending, c.outcome == PairingLinkOutcome::Fetching) << c.after;
  }
  EXPECT_EQ(resume_pairing_link(c_, device_.account, nowhere(), kNow), PairingLinkOutcome::NothingToResume);
}

TEST_F(Links, ADeviceWithTheKeyFetchesNothing) {
  device_.give_key(sync_test::counting_key());
  EXPECT_EQ(open_pairing_link(c_, link_, device_.account, nowhere(), kNow),
            PairingLinkOutcome::AlreadyHasKey);
  EXPECT_FALSE(c_.fetch_pending);
  // A serial of 0 shows that the fetch was never started, not merely that it had already ended.
  EXPECT_EQ(c_.pairing_serial, 0u);
}

TEST_F(Links, FetchedOfferResults) {
  const SecretBytes code = format_recovery_code(sync_test::counting_key());
  const JsonValue sealed =
      JsonValue(serialize_sealed_offer(seal_add_device_offer(sync_test::counting_key(), secret_text(code))));
  // Opens the link again for each result and returns the new fetch's serial. Unlike a second offer
  // click, opening a link while a fetch is pending starts a newer fetch that replaces it.
  auto fetch = [&] {
    EXPECT_EQ(open_pairing_link(c_, link_, device_.account, nowhere(), kNow), PairingLinkOutcome::Fetching);
    return c_.fetch_serial;
  };

  PairingOutcome gone = device_.apply(pa::OfferFetched{fetch(), pairing_state::Gone{}});
  EXPECT_EQ(gone.notice, "That code was used already or has expired. Make a new one on your other device.");
  EXPECT_TRUE(gone.activity_lines.empty());
  EXPECT_FALSE(gone.run_round);

  // Waiting is the state of a key request with no answer yet, while an offer is sealed from the
  // start. Such an id therefore gives an error and an activity line; a Gone offer gives a notice
  // only.
  PairingOutcome waiting = device_.apply(pa::OfferFetched{fetch(), pairing_state::Waiting{}});
  EXPECT_EQ(waiting.notice, "Couldn't use that code: that link isn't a code from Add a device");
  EXPECT_EQ(waiting.activity_lines.size(), 1u);

  // An older fetch's result is ignored.
  const std::uint64_t older = fetch();
  const std::uint64_t newer = fetch();
  // The older report holds a valid sealed offer, so only its serial can be why it is ignored. It
  // must not end the newer fetch either.
  EXPECT_FALSE(device_.apply(pa::OfferFetched{older, pairing_state::Sealed{sealed}}).run_round);
  EXPECT_TRUE(c_.fetch_pending);

  PairingOutcome opened = device_.apply(pa::OfferFetched{newer, pairing_state::Sealed{sealed}});
  EXPECT_TRUE(opened.run_round);
  EXPECT_EQ(opened.notice, "Unlocking your cloud profile with the code from your other device\u2026");
  ASSERT_TRUE(c_.entered_key);
  EXPECT_EQ(*c_.entered_key, sync_test::counting_key());
  EXPECT_FALSE(c_.fetch_pending);
}

TEST_F(Links, AFetchedOfferForADeviceThatGotTheKeyMeanwhile) {
  const SecretBytes code = format_recovery_code(sync_test::counting_key());
  const JsonValue sealed =
      JsonValue(serialize_sealed_offer(seal_add_device_offer(sync_test::counting_key(), secret_text(code))));
  ASSERT_EQ(open_pairing_link(c_, link_, device_.account, nowhere(), kNow), PairingLinkOutcome::Fetching);
  // The key has to arrive after the link is opened, or opening would return AlreadyHasKey at once.
  // The check is made again when the result is applied, so entered_key stays empty and no round
  // runs.
  device_.give_key(sync_test::counting_key());
  PairingOutcome outcome = device_.apply(pa::OfferFetched{c_.fetch_serial, pairing_state::Sealed{sealed}});
  EXPECT_EQ(outcome.notice, "This device already has your cloud profile");
  EXPECT_FALSE(outcome.run_round);
  EXPECT_FALSE(c_.entered_key);
}

TEST_F(Links, AnOfferSealedUnderAnotherSecretDoesNotOpen) {
  SecretKey other = sync_test::counting_key();
  // Flipping a single bit of the secret is enough. The notice shows that the failure comes from
  // opening the seal, before the text "x" is judged as a recovery code.
  other.bytes[0] ^= 1;
  const JsonValue sealed = JsonValue(serialize_sealed_offer(seal_add_device_offer(other, "x")));
  ASSERT_EQ(open_pairing_link(c_, link_, device_.account, nowhere(), kNow), PairingLinkOutcome::Fetching);
  PairingOutcome outcome = device_.apply(pa::OfferFetched{c_.fetch_serial, pairing_state::Sealed{sealed}});
  EXPECT_EQ(outcome.notice,
            "Couldn't use that code: " + pairing_error_to_string(PairingError::AnswerDoesNotOpen));
  EXPECT_FALSE(outcome.run_round);
}

}  // namespace
}  // namespace velmorin

namespace velmorin {
namespace {

// The names hold characters that don't show: direction controls after "Laptop", and a blank with a
// zero-width space. The first name is stripped to its visible part; the second is left empty and
// becomes "Another device".
TEST(OtherDeviceTabs, NamesAreCleanedLikeListedRequests) {
  EntryMap tabs;
  tabs["dev-b"] =
      sync_test::put(R"({"name":"Laptop\u202e\u2066","windows":[["https://a.example/"]]})", 5, "dev-b");
  tabs["dev-c"] = sync_test::put(R"({"name":" \u200b","windows":[]})", 6, "dev-c");
  // Neither entry is stored under "own", so nothing is left out as this device, and dev-c is
  // listed even though it has no windows.
  const auto devices = collect_other_device_tabs(tabs, "own");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].name, "Laptop");
  EXPECT_EQ(devices[1].name, "Another device");
}

}  // namespace
}  // namespace velmorin
