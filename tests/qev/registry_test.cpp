/*
 * Runs the registry client against a test peer: fetch_provider_record asks for a provider's record
 * and then its signature file, and resolve_qev_target builds on it to reach the provider's
 * endpoint. Each test sets the peer's routes first, makes the call, then checks the result and
 * mostly also the requests the peer logged, so a refusal can be told from a request that went out
 * and failed. The settings are shared state: a test that changes them copies them, alters one
 * member and sets them again before the call.
 */
#include "qev/registry.h"

#include <gtest/gtest.h>

#include "peer_fixture.h"
#include "qev/client.h"
#include "qev/config.h"

namespace velmorin::qev::testing {
namespace {

class SignedRegistry : public QevPeerTest {};

TEST_F(SignedRegistry, FetchesAVerifiedRecordAndItsSignature) {
  const std::string text = record_text("acme", {{"endpoint_ip", "192.0.2.7"}, {"region", "eu"}});
  peer().set_routes(registry_routes("acme", text));
  auto record = fetch_provider_record("acme");
  ASSERT_TRUE(record) << record.error().display();
  EXPECT_EQ(record->id, "acme");
  EXPECT_EQ(record->endpoint_ip, "192.0.2.7");
  EXPECT_EQ(record->status, "active");
  auto requests = peer().requests_to("registry");
  // Exactly two requests, in this order: the record's file, then the same path with .sig added.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], file_path("acme"));
  EXPECT_EQ(requests[1]["path"], file_path("acme") + ".sig");
  EXPECT_EQ(header_of(requests[0], "user-agent"), "Velmorin/0.3.3");
  EXPECT_EQ(requests[0]["sni"], "registry.qev.test");
}

TEST_F(SignedRegistry, EverySignatureCheckRefusesItsFault) {
  const std::string text = record_text("acme");
  // Each case spoils one thing. The signature length is tried on both sides of 64, and a single
  // trailing line feed that the signature does not cover is enough to fail, so verification works
  // on the exact bytes and not on the parsed JSON. The last two cases carry a good signature over
  // a record that is wrong in itself, which is why they set signature_fault to false.
  struct Case {
    JsonValue routes;
    const char* error;  // start of the error's full text
    bool signature_fault = true;
  } cases[] = {
      {registry_routes("acme", text, text, {{"alg", "Ed25519"}, {"key_id", "other"}}),
       "unsupported signature algorithm: Ed25519"},
      {registry_routes("acme", text, text, {{"key_id", "qevproto-root-2025"}}),
       "signature key_id mismatch: expected qevproto-root-2026, got qevproto-root-2025"},
      {registry_routes("acme", text, text, {{"sig_len", 63}}), "signature must be 64 bytes"},
      {registry_routes("acme", text, text, {{"sig_len", 65}}), "signature must be 64 bytes"},
      {registry_routes("acme", text, text, {{"unpadded", true}}), "decoding signature bytes"},
      {registry_routes("acme", text, text, {{"extra", {{"sig", nullptr}}}}), "parsing registry .sig file"},
      {registry_routes("acme", text + "\n", text),
       "registry signature verification failed \u2014 file may be tampered"},
      {registry_routes("acme", text, text, {{"key", "other"}}),
       "registry signature verification failed \u2014 file may be tampered"},
      {registry_routes("acme", record_text("acme", {{"capabilities", nullptr}})), "parsing provider record",
       false},
      {registry_routes("acme", record_text("other")), "the registry record is for 'other', not 'acme'",
       false},
  };
  // The signature's own faults are told apart by their kind, not by a text;
  // a signed record that cannot be read or names another id is no signature fault.
  for (const auto& c : cases) {
    peer().set_routes(c.routes);
    auto record = fetch_provider_record("acme");
    ASSERT_FALSE(record) << c.routes.dump();
    // Only the start is compared, because the full text can go on with the cause behind it.
    EXPECT_TRUE(record.error().display().starts_with(c.error)) << record.error().display();
    EXPECT_EQ(is_registry_signature_error(record.error()), c.signature_fault) << record.error().display();
    // A wrong key_id is still a signature error; the key error is a separate kind that none of
    // these cases may raise.
    EXPECT_FALSE(is_registry_key_error(record.error())) << record.error().display();
  }
  // Extra members of the signature file are fine.
  peer().set_routes(registry_routes("acme", text, text, {{"extra", {{"created", "2026-12-01"}}}}));
  // An unknown member passes, while a null sig in the same file is refused above.
  EXPECT_TRUE(fetch_provider_record("acme"));
}

TEST_F(SignedRegistry, MissingFilesKeepTheirStatus) {
  peer().set_routes({{"registry", JsonValue::object()}});
  auto missing = fetch_provider_record("nobody");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::Status);
  EXPECT_EQ(missing.error().status, 404);
  EXPECT_TRUE(missing.error().display().starts_with("fetching https://registry.qev.test:"))
      << missing.error().display();
  EXPECT_EQ(peer().requests_to("registry").size(), 1u);  // the signature is not asked for

  // Now the record is there and only its signature is gone. The 410 differs from the 404 above, so
  // the status can only have come from the second request.
  peer().set_routes({{"registry",
                      {{"GET " + file_path("acme"), reply(200, "application/json", record_text("acme"))},
                       {"GET " + file_path("acme") + ".sig", reply(410, "text/plain", "gone")}}}});
  auto unsigned_file = fetch_provider_record("acme");
  ASSERT_FALSE(unsigned_file);
  EXPECT_EQ(unsigned_file.error().status, 410);
  EXPECT_NE(unsigned_file.error().context.back().find(".json.sig"), std::string::npos);
}

TEST_F(SignedRegistry, RefusesIdsThatWouldChangeTheAddress) {
  peer().set_routes({{"registry", JsonValue::object()}});
  // Slash, question mark, hash, percent sign and blank would change how the file's address is
  // read; a dot and an empty id are refused as well.
  for (const char* id : {"a/../b", "a?x", "a#x", "a%2f", "a b", "", "a.b"}) {
    auto record = fetch_provider_record(id);
    ASSERT_FALSE(record) << id;
    EXPECT_NE(record.error().message.find("is not a provider id"), std::string::npos)
        << record.error().message;
  }
  EXPECT_TRUE(peer().requests_to("registry").empty());
}

TEST_F(SignedRegistry, TheRegistryIsReachedOverOrdinaryTls) {
  peer().set_routes(registry_routes("acme", record_text("acme")));
  QevSettings settings = qev_settings();
  settings.extra_ca_file.clear();  // the test CA is then no longer trusted
  set_qev_settings(settings);
  // The handshake fails, so no HTTP request reaches the peer and the error is Transport, not a
  // signature fault.
  auto record = fetch_provider_record("acme");
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().kind, ErrorKind::Transport);
  EXPECT_TRUE(peer().requests_to("registry").empty());
}

TEST_F(SignedRegistry, ResolvesAProviderThroughItsPinnedEndpoint) {
  // No sni: the provider id is the TLS name.
  peer().set_routes(registry_routes(
      "acme",
      record_text("acme", {{"endpoint_ip", ip("ed13")}, {"sni", ""}, {"pubkey_fingerprint", pin("ed13")}})));
  JsonValue routes = registry_routes(
      "acme",
      record_text("acme", {{"endpoint_ip", ip("ed13")}, {"sni", ""}, {"pubkey_fingerprint", pin("ed13")}}));
  // Only GET / is offered at the endpoint: the path and query of the target below are not passed
  // on to it.
  routes["ed13"] = {{"GET /", metadata_reply()}};
  peer().set_routes(routes);

  // The leading slashes are skipped and the segment up to the next slash, acme, has no dot, so it
  // is looked up in the registry as a provider id.
  auto site = resolve_qev_target("//acme/shop?q=1");
  ASSERT_TRUE(site) << site.error().display();
  EXPECT_EQ(site->site_url, "https://acme");
  EXPECT_EQ(site->metadata.site.name, "Acme Tools");
  ASSERT_TRUE(site->registry);
  EXPECT_EQ(site->registry->status, "active");
  EXPECT_EQ(site->registry->trust_badge, "verified");
  EXPECT_EQ(site->endpoint.sni, "acme");
  EXPECT_EQ(site->endpoint.ip, ip("ed13"));
  EXPECT_EQ(site->endpoint.pin, pin("ed13"));
  auto requests = peer().requests_to("ed13");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["sni"], "acme");
  EXPECT_EQ(requests[0]["path"], "/");
}

TEST_F(SignedRegistry, ResolveReportsRegistryAndEndpointFailures) {
  // rsa13 answers at this address but is given ed13's pin in the third case, so the mismatch ends
  // the handshake.
  const std::string endpoint = ip("rsa13");
  struct Case {
    std::string record;
    const char* error;
  } cases[] = {
      {record_text("acme"), "registry record has no endpoint"},
      {record_text("acme", {{"endpoint_ip", ""}}), "registry record has no endpoint"},
      {record_text("acme", {{"endpoint_ip", endpoint}, {"pubkey_fingerprint", pin("ed13")}}),
       "QEV endpoint request failed: TLS handshake failed"},
      // Without a pin the self-signed endpoint must pass ordinary validation, and does not.
      {record_text("acme", {{"endpoint_ip", endpoint}, {"sni", "acme.qev.test"}}),
       "QEV endpoint request failed"},
  };
  for (const auto& c : cases) {
    JsonValue routes = registry_routes("acme", c.record);
    // The endpoint would serve good metadata in every case, so a failure must come from the record
    // or the handshake.
    routes["rsa13"] = {{"GET /", metadata_reply()}};
    peer().set_routes(routes);
    auto site = resolve_qev_target("acme");
    ASSERT_FALSE(site) << c.record;
    EXPECT_TRUE(site.error().display().starts_with(c.error)) << site.error().display();
  }
  peer().set_routes({{"registry", JsonValue::object()}});
  auto unknown = resolve_qev_target("acme");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().status, 404);
  EXPECT_TRUE(unknown.error().display().starts_with("resolving qev registry name 'acme': fetching "))
      << unknown.error().display();

  // The registry's faults read as they are, right under the name being resolved.
  peer().set_routes(registry_routes("acme", record_text("acme") + "\n", record_text("acme")));
  auto tampered = resolve_qev_target("acme");
  ASSERT_FALSE(tampered);
  EXPECT_TRUE(tampered.error().display().starts_with(
      "resolving qev registry name 'acme': registry signature verification failed \u2014 file may be "
      "tampered: "))
      << tampered.error().display();
  peer().set_routes(registry_routes("acme", record_text("acme")));
  // Record and signature are intact this time; only the key is cleared, so the length check on the
  // key is what fails.
  QevSettings settings = qev_settings();
  settings.registry_public_key.clear();
  set_qev_settings(settings);
  auto keyless = resolve_qev_target("acme");
  ASSERT_FALSE(keyless);
  EXPECT_EQ(keyless.error().display(),
            "resolving qev registry name 'acme': registry public key must be 32 bytes");
}

}  // namespace
}  // namespace velmorin::qev::testing
