/*
 * Runs lookup_qev_name against a local test peer that plays both the registry and the site's
 * endpoint. A test sets the peer's routes, looks up acme, then checks the two halves of the
 * result: the outcome, which holds a resolved site or a QevLookup failure, and the audit lines.
 * The registry is asked first. A record that passes its checks leads to the endpoint it names, an
 * answer that fails verification ends the lookup, and with no record or no usable answer the bare
 * name is tried directly.
 */
#include "answers/name_lookup.h"

#include <gtest/gtest.h>

#include "qev/config.h"
#include "qev/peer_fixture.h"

namespace velmorin {
namespace {

using qev::testing::metadata_reply;
using qev::testing::record_text;
using qev::testing::registry_routes;
using qev::testing::reply;

class NameLookup : public qev::testing::QevPeerTest {
 protected:
  // Flattens each audit line to "kind: detail", so that comparing two vectors checks the number,
  // order and text of the lines at once.
  static std::vector<std::string> details(const QevLookupResult& result) {
    std::vector<std::string> out;
    for (const AuditLine& line : result.audit_lines) out.push_back(line.kind + ": " + line.detail);
    return out;
  }
};

TEST_F(NameLookup, FindsARegisteredSiteThroughItsPinnedEndpoint) {
  JsonValue routes = registry_routes(
      "acme",
      record_text("acme", {{"endpoint_ip", ip("ed13")}, {"sni", ""}, {"pubkey_fingerprint", pin("ed13")}}));
  // The registry routes only describe the site. The endpoint named in the record needs its own
  // route, or the lookup would end as a site that doesn't answer.
  routes["ed13"] = {{"GET /", metadata_reply()}};
  peer().set_routes(routes);
  const QevLookupResult result = lookup_qev_name("acme");
  const auto* site = std::get_if<qev::ResolvedSite>(&result.outcome);
  ASSERT_NE(site, nullptr);
  // Audit lines tell of failures here: a lookup that succeeds leaves none.
  EXPECT_TRUE(result.audit_lines.empty());
  // The site address is built from the looked-up name, while the connection details below come
  // from the record's IP and fingerprint.
  EXPECT_EQ(site->site_url, "https://acme");
  EXPECT_EQ(site->endpoint.ip, ip("ed13"));
  EXPECT_EQ(site->endpoint.pin, pin("ed13"));
  // An assertion, not an expectation, because the next line dereferences the listing.
  ASSERT_TRUE(site->registry);
  EXPECT_EQ(site->registry->trust_badge, "verified");
}

// The second audit line, of kind probe, shows whether the bare name was tried. It appears for
// variants 0 and 2, where the registry gave no usable record. It is missing for 1, where a record
// was found, and for 3, where the answer failed verification and falling back would hide that. A
// 410 counts as no record, but a 500 counts as an unreachable registry.
TEST_F(NameLookup, EachFailureKindIsToldApart) {
  const std::string endpoint = ip("ed13");
  struct Case {
    JsonValue routes;
    // The rows use 0 for no record, 1 for registered but not answering, 2 for an unreachable
    // registry and 3 for a failed verification. Reordering the alternatives of QevLookup breaks
    // these numbers.
    std::size_t variant;  // index in QevLookup
    // Compared only when the failure is RegisteredNotAnswering, so the other rows leave it
    // value-initialised.
    EndpointFailure endpoint_failure;
    std::vector<std::string> audit;
  } cases[] = {
      {JsonValue{{"registry", JsonValue::object()}},
       0,
       {},
       {"qev: Looked up acme in the QEVProto registry \u2014 no record found",
        "probe: Checked acme directly for a QEV site (port 710, over DNS) \u2014 none"}},
      {JsonValue{{"registry", {{"GET /registry/providers/acme.json", reply(410, "text/plain", "gone")}}}},
       0,
       {},
       {"qev: Looked up acme in the QEVProto registry \u2014 no record found",
        "probe: Checked acme directly for a QEV site (port 710, over DNS) \u2014 none"}},
      {JsonValue{{"registry", {{"GET /registry/providers/acme.json", reply(500, "text/plain", "down")}}}},
       2,
       {},
       {"qev: Couldn't reach the QEVProto registry to look up acme",
        "probe: Checked acme directly for a QEV site (port 710, over DNS) \u2014 none"}},
      // A record altered on the way: never an outage, and the bare name is not tried.
      {registry_routes("acme", record_text("acme", {{"endpoint_ip", "192.0.2.66"}}), record_text("acme")),
       3,
       {},
       {"qev: Looked up acme in the QEVProto registry \u2014 its answer failed verification"}},
      // Correctly signed, but no readable record of this name: a failed look-up, tried directly.
      {registry_routes("acme", record_text("acme", {{"ttl_seconds", nullptr}})),
       2,
       {},
       {"qev: Couldn't reach the QEVProto registry to look up acme",
        "probe: Checked acme directly for a QEV site (port 710, over DNS) \u2014 none"}},
      {registry_routes("acme", record_text("other")),
       2,
       {},
       {"qev: Couldn't reach the QEVProto registry to look up acme",
        "probe: Checked acme directly for a QEV site (port 710, over DNS) \u2014 none"}},
      // Signed with another key id: not to be trusted either.
      {registry_routes("acme", record_text("acme", {{"endpoint_ip", "192.0.2.66"}}), record_text("acme"),
                       {{"key_id", "someone-else"}}),
       3,
       {},
       {"qev: Looked up acme in the QEVProto registry \u2014 its answer failed verification"}},
      {registry_routes("acme", record_text("acme", {{"endpoint_ip", ""}})),
       1,
       EndpointFailure::NoAddress,
       {"qev: Looked up acme in the QEVProto registry \u2014 registered, but its record lists no address"}},
      // The endpoint presents another key than the registered one.
      {registry_routes(
           "acme", record_text("acme", {{"endpoint_ip", ip("rsa13")}, {"pubkey_fingerprint", pin("ed13")}})),
       1,
       EndpointFailure::NoAnswer,
       {"qev: Looked up acme in the QEVProto registry and tried its QEV site at acme \u2014 no answer"}},
  };
  for (auto& c : cases) {
    // The rows share one peer, so its routes must be replaced before each lookup.
    peer().set_routes(c.routes);
    const QevLookupResult result = lookup_qev_name("acme");
    const auto* failure = std::get_if<QevLookup>(&result.outcome);
    // The rows have no names, so the dumped routes identify the one that failed. This check must
    // stop the test, since failure is dereferenced next.
    ASSERT_NE(failure, nullptr) << c.routes.dump();
    EXPECT_EQ(failure->index(), c.variant) << c.routes.dump();
    EXPECT_EQ(details(result), c.audit) << c.routes.dump();
    if (const auto* listed = std::get_if<RegisteredNotAnswering>(failure)) {
      EXPECT_EQ(listed->failure, c.endpoint_failure) << c.routes.dump();
    }
  }
}

// A build without a usable registry key cannot check the registry's answer:
// that is the program's fault, so the name is tried directly as for an
// unreachable registry, and nothing says the answer failed verification.
TEST_F(NameLookup, WithoutARegistryKeyTheNameIsTriedDirectly) {
  struct Case {
    const char* key;
    const char* registry_error;
  } cases[] = {
      {"", "registry public key must be 32 bytes"},
      {"not base64!", "decoding registry public key: "},
  };
  for (const auto& c : cases) {
    // set_qev_settings takes a whole settings object, so the current one is copied and only the
    // key changed. The other settings stay as they were, and the lookup still reaches the test
    // peer.
    qev::QevSettings settings = qev::qev_settings();
    settings.registry_public_key = c.key;
    qev::set_qev_settings(settings);
    // The record is correct and names ed13 as its endpoint. Just the missing key keeps it from
    // being used, which gives the check for requests to ed13 its meaning.
    peer().set_routes(registry_routes("acme", record_text("acme", {{"endpoint_ip", ip("ed13")}})));
    const QevLookupResult result = lookup_qev_name("acme");
    const auto* failure = std::get_if<QevLookup>(&result.outcome);
    ASSERT_NE(failure, nullptr) << c.key;
    const auto* keyless = std::get_if<NoRegistryKey>(failure);
    ASSERT_NE(keyless, nullptr) << c.key << ": " << lookup_failure_label(*failure);
    EXPECT_STREQ(lookup_failure_label(*failure), "no registry key");
    // Compared as a prefix, because the decoding error goes on with a detail that this test
    // doesn't fix.
    EXPECT_TRUE(keyless->registry_error.starts_with(c.registry_error)) << keyless->registry_error;
    // A direct error can exist only if the direct attempt was made and failed, so this confirms
    // the fallback.
    EXPECT_FALSE(keyless->direct_error.empty());
    EXPECT_EQ(details(result),
              (std::vector<std::string>{
                  "qev: Looked up acme in the QEVProto registry \u2014 Velmorin has no registry key to check "
                  "its answer",
                  "probe: Checked acme directly for a QEV site (port 710, over DNS) \u2014 none"}))
        << c.key;
    EXPECT_TRUE(peer().requests_to("ed13").empty());  // an unchecked record is never used
  }
}

// The registry part succeeds in both rows and only the endpoint's reply differs. An error status
// is reported with its number, 503. A 200 whose body is not JSON is Unreadable and leaves the
// status at 0, so a status other than 0 goes with ErrorStatus here.
TEST_F(NameLookup, EndpointErrorStatusAndUnreadableReply) {
  struct Case {
    JsonValue endpoint_reply;
    EndpointFailure failure;
    std::uint16_t status;
    std::string audit;
  } cases[] = {
      {reply(503, "text/plain", "busy"), EndpointFailure::ErrorStatus, 503,
       "Looked up acme in the QEVProto registry and tried its QEV site at acme \u2014 it answered with an "
       "error (503)"},
      {reply(200, "application/json", "{not json"), EndpointFailure::Unreadable, 0,
       "Looked up acme in the QEVProto registry and tried its QEV site at acme \u2014 its reply couldn't be "
       "read"},
  };
  for (auto& c : cases) {
    JsonValue routes = registry_routes(
        "acme", record_text("acme", {{"endpoint_ip", ip("ed13")}, {"pubkey_fingerprint", pin("ed13")}}));
    // Added to the registry's routes, not set in their place, since one lookup needs both.
    routes["ed13"] = {{"GET /", c.endpoint_reply}};
    peer().set_routes(routes);
    const QevLookupResult result = lookup_qev_name("acme");
    const auto* failure = std::get_if<QevLookup>(&result.outcome);
    ASSERT_NE(failure, nullptr);
    const auto* listed = std::get_if<RegisteredNotAnswering>(failure);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->failure, c.failure);
    EXPECT_EQ(listed->status_code, c.status);
    // The record carries a fingerprint, and the failure keeps that fact even though no site was
    // resolved.
    EXPECT_TRUE(listed->pinned);
    // Guards the index below, and also shows that a failing endpoint doesn't lead to a direct try
    // of the name.
    ASSERT_EQ(result.audit_lines.size(), 1u);
    EXPECT_EQ(result.audit_lines[0].detail, c.audit);
  }
}

}  // namespace
}  // namespace velmorin
