// The pairing-record calls against the cloud-profile test peer, and the
// token renewal around them.
#include "sync/pairing_calls.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "peers/cloud/cloud_peer.h"
#include "test_support/loopback_connect_proxy.h"
#include "test_support/scoped_env.h"

namespace velmorin {
namespace {

// One service is shared by all tests here and starts at first use. Whatever a test leaves in it
// stays until the next reset.
sync_testing::CloudPeer& peer() {
  static sync_testing::CloudPeer shared;
  return shared;
}

class PairingCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first so that tokens and records start afresh; the tests that expect an
    // empty request log depend on it.
    peer().reset();
    peer().set_tokens({{"good", "alice"}});
  }
  // Built with the fixture, before SetUp() runs, and this first call to peer() also starts the
  // service. The token becomes valid once SetUp() has registered it.
  ProfileClient client_{peer().base_url(), "good"};
};

template <class T>
std::string error_text(const ProfileResult<T>& result) {
  // A success gives a fixed text, so a call that wrongly succeeds fails the comparison readably
  // instead of reading an error that is not there.
  return result ? std::string("no error") : fmt_profile_error(result.error());
}

// Follows one record through its whole life. The steps build on each other: the id made first is
// the one polled, answered, deleted and then polled again.
TEST_F(PairingCalls, ARecordGoesFromWaitingToSealedToGone) {
  auto created = create_pairing(client_, {{"device", "Laptop (Linux)"}, {"pub", "cHVi"}});
  ASSERT_TRUE(created) << error_text(created);
  EXPECT_TRUE(is_valid_pairing_id(created->id));
  EXPECT_EQ(created->expires_in, 600u);

  auto listed = list_pairing_requests(client_);
  ASSERT_TRUE(listed) << error_text(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].device, "Laptop (Linux)");
  EXPECT_TRUE((*listed)[0].created_at.is_null());

  EXPECT_TRUE(std::holds_alternative<pairing_state::Waiting>(*get_pairing(client_, created->id)));
  EXPECT_EQ(put_pairing_sealed(client_, created->id, {{"data", "x"}}), SealedPutOutcome::Stored);
  // The first answer stands. A second one is a normal outcome and not an error, and the data read
  // back below is still "x".
  EXPECT_EQ(put_pairing_sealed(client_, created->id, {{"data", "y"}}), SealedPutOutcome::AlreadyAnswered);
  auto sealed = get_pairing(client_, created->id);
  ASSERT_TRUE(sealed && std::holds_alternative<pairing_state::Sealed>(*sealed));
  EXPECT_EQ(std::get<pairing_state::Sealed>(*sealed).sealed["data"], "x");

  EXPECT_TRUE(delete_pairing(client_, created->id));
  EXPECT_TRUE(delete_pairing(client_, created->id)) << "already gone is done";
  EXPECT_TRUE(std::holds_alternative<pairing_state::Gone>(*get_pairing(client_, created->id)));
  // Answering a record that is gone gives an outcome of its own, so a caller can tell it from a
  // failed request.
  EXPECT_EQ(put_pairing_sealed(client_, created->id, {{"data", "z"}}), SealedPutOutcome::Gone);
}

// Where the service is reached only through a proxy, the proxy the
// environment names carries the request. This one tunnels and nothing else:
// its 405 to a plain request shows who answered.
TEST_F(PairingCalls, RequestsGoThroughTheEnvironmentsProxy) {
  LoopbackConnectProxy proxy;
  // The changes to the environment last for this one call and are undone when the lambda returns,
  // before the checks run.
  auto listed = [&] {
    // Both spellings are removed because an exclusion set on the machine could cover the loopback
    // address and send the request around the proxy.
    ScopedEnv no_proxy("no_proxy", nullptr), no_proxy_upper("NO_PROXY", nullptr);
    ScopedEnv http_proxy("http_proxy", proxy.url().c_str());
    return list_pairing_requests(client_);
  }();
  EXPECT_EQ(error_text(listed), "unexpected answer from the cloud profile service (HTTP 405)");
  EXPECT_TRUE(peer().log().empty()) << "the request went straight to the service";
}

// An id becomes part of the request path, so a slash would name a different path. Ids that are too
// long, empty, or hold a slash or a dot are refused before anything is sent, which the empty log
// proves.
TEST_F(PairingCalls, BadIdsMakeNoRequest) {
  for (std::string id : {std::string(65, 'a'), std::string(), std::string("a/b"), std::string("a.b")}) {
    EXPECT_EQ(error_text(get_pairing(client_, id)),
              "unexpected answer from the cloud profile service (bad pairing id)");
    EXPECT_FALSE(delete_pairing(client_, id));
  }
  EXPECT_TRUE(peer().log().empty());
}

// The same status and body mean different things by call: a pairing call reads them as too many
// waiting devices, while a collection call treats the 429 as an ordinary Busy.
TEST_F(PairingCalls, TooManyPairingsOnlyForPairingCalls) {
  peer().add_fault("POST", "/pairings", 429, {}, 1, R"({"error":"too_many_pairings"})");
  EXPECT_EQ(error_text(create_pairing(client_, JsonValue::object())),
            "too many devices are waiting; try again in a few minutes");
  peer().add_fault("GET", "/collections/settings", 429, {}, 1, R"({"error":"too_many_pairings"})");
  auto collection = client_.get_collection("settings");
  ASSERT_FALSE(collection);
  EXPECT_TRUE(std::holds_alternative<profile_error::Busy>(collection.error()));
}

// A reply with status 200 is still checked. An id with a blank counts as no id at all, so a bad id
// never gets into a later request path.
TEST_F(PairingCalls, AnswersOfTheWrongFormAreNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"expires_in":5})", "no pairing id"},
      {R"({"id":"bad id"})", "no pairing id"},
      {"not json", "not JSON"},
  };
  for (const auto& [body, detail] : cases) {
    peer().add_fault("POST", "/pairings", 200, {}, 1, body);
    EXPECT_EQ(error_text(create_pairing(client_, JsonValue::object())),
              fmt::format("unexpected answer from the cloud profile service ({})", detail));
  }
  // The request has no "pub", and one such entry makes the whole list unusable rather than being
  // skipped.
  peer().add_fault("GET", "/pairings", 200, {}, 1, R"({"requests":[{"id":"a","device":"d"}]})");
  EXPECT_EQ(error_text(list_pairing_requests(client_)),
            "unexpected answer from the cloud profile service (unexpected pairing list)");
  // A lifetime of 3600 s in the reply comes out as 600, so no caller waits longer than that for an
  // answer.
  peer().add_fault("POST", "/pairings", 200, {}, 1, R"({"id":"ok","expires_in":3600})");
  EXPECT_EQ(create_pairing(client_, JsonValue::object())->expires_in, 600u);
}

TEST_F(PairingCalls, TheTokenIsRenewedAtMostOncePerCall) {
  int renewals = 0;
  // A time of 0 does not count as expired: the renewed token has it too, and the second call uses
  // that token without renewing. So "stale" is sent first, refused, renewed once and the call
  // repeated.
  ServiceContext context{{"stale", 0},
                         [&] {
                           ++renewals;
                           return std::optional(SyncToken{"good", 0});
                         },
                         std::nullopt,
                         peer().base_url()};
  auto listed = call_profile_service(context, std::uint64_t(unix_now_seconds()), list_pairing_requests);
  EXPECT_TRUE(listed) << error_text(listed);
  EXPECT_EQ(renewals, 1);
  // Later calls use the renewed token without asking again.
  EXPECT_TRUE(call_profile_service(context, std::uint64_t(unix_now_seconds()), list_pairing_requests));
  EXPECT_EQ(renewals, 1);

  // A token about to expire is renewed before the call; a refused renewal is the result.
  ServiceContext expiring{{"good", std::uint64_t(unix_now_seconds()) + 30},
                          [&] {
                            ++renewals;
                            return std::optional(SyncToken{"also-stale", 0});
                          },
                          std::nullopt,
                          peer().base_url()};
  // The log already holds the requests of the first part, so the new ones are counted from here.
  auto before = peer().log().size();
  auto refused = call_profile_service(expiring, std::uint64_t(unix_now_seconds()), list_pairing_requests);
  EXPECT_EQ(error_text(refused), "your sign-in has expired");
  EXPECT_EQ(renewals, 2);
  auto log = peer().log();
  // Exactly one request went out, carrying the renewed token. Neither the old token nor a repeated
  // attempt reached the service.
  ASSERT_EQ(log.size(), before + 1);
  EXPECT_EQ(log.back()["authorization"], "Bearer also-stale");
}

}  // namespace
}  // namespace velmorin
