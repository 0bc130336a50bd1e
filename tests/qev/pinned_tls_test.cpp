/*
 * Checks that a server is accepted for the public key in its certificate and for nothing else
 * there. Some tests hand stored certificate bytes straight to the verifier; others fetch metadata
 * from the shared peer over real TLS and then read the peer's log to learn what reached it. That
 * log outlives a single fetch, so the order of setting routes, fetching and counting requests
 * decides what a count means. The last test needs no peer and fixes the verifier's debug text.
 */
#include "qev/pinned_tls.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "base/files.h"
#include "peer_fixture.h"
#include "qev/client.h"
#include "test_support/loopback_connect_proxy.h"
#include "test_support/scoped_env.h"

namespace velmorin::qev::testing {
namespace {

class PinnedTls : public QevPeerTest {
 protected:
  // ASSERT cannot be used in a function that returns a value, so an unreadable file is reported
  // here and gives empty bytes, which the verifier then refuses as no certificate.
  static Bytes der_of(const std::string& certificate) {
    auto text = read_file(peer().certificate(certificate).der);
    EXPECT_TRUE(text) << text.error().display();
    if (!text) return {};
    return Bytes(text->begin(), text->end());
  }
};

TEST_F(PinnedTls, CheckAcceptsTheRegisteredKeyWhateverTheCertificateSays) {
  // Self-signed, expired, for another name: the key is all that counts.
  const std::string rsa_pin = peer().certificate("rsa_expired").pin;
  EXPECT_TRUE(verify_pinned_server_cert(der_of("rsa_expired"), rsa_pin));
  // Re-issued for the same key.
  EXPECT_TRUE(verify_pinned_server_cert(der_of("rsa_reissued"), rsa_pin));
  EXPECT_EQ(spki_pin_of_certificate(der_of("ed25519")), peer().certificate("ed25519").pin);
  EXPECT_EQ(spki_pin_of_certificate(der_of("direct")), peer().certificate("direct").pin);
}

TEST_F(PinnedTls, CheckRefusesAnyOtherKeyOrPinSpelling) {
  const Bytes der = der_of("ed25519");
  const std::string pin = peer().certificate("ed25519").pin;
  const Bytes digest = *decode_base64(pin);
  std::string unpadded = pin;
  while (unpadded.ends_with('=')) unpadded.pop_back();
  const std::string other_pin = peer().certificate("ecdsa").pin;
  // The pin is matched as text: the same digest in hex, in base64url or without padding is
  // refused, and so is a space before it or a newline after it.
  const std::string refused[] = {
      other_pin,
      hex_lower(digest),
      encode_base64url(digest),
      unpadded,
      " " + pin,
      pin + "\n",
      peer().certificate("ed25519").bare_key_pin,  // over the key bytes alone
      "",
  };
  for (const auto& candidate : refused) {
    Status checked = verify_pinned_server_cert(der, candidate);
    ASSERT_FALSE(checked) << candidate;
    EXPECT_EQ(checked.error().message, "registry pin mismatch: expected " + candidate + ", got " + pin);
  }
}

TEST_F(PinnedTls, CheckRefusesBytesThatAreNoCertificate) {
  Bytes der = der_of("ecdsa");
  Bytes truncated(der.begin(), der.end() - 10);
  Bytes trailing = der;
  trailing.push_back(0);
  for (const Bytes& bytes : {Bytes{}, Bytes{0x30, 0x03, 0x02, 0x01, 0x00}, truncated, trailing}) {
    // The pin passed is the right one, so the refusal has to come from parsing; a single zero byte
    // after a whole certificate is enough for it.
    Status checked = verify_pinned_server_cert(bytes, peer().certificate("ecdsa").pin);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, "cannot parse server certificate");
  }
}

// One listener per key type and protocol version.
struct Handshake {
  const char* site;
  const char* tls_version;
  friend std::ostream& operator<<(std::ostream& out, const Handshake& h) { return out << h.site; }
};

class PinnedHandshake : public PinnedTls, public ::testing::WithParamInterface<Handshake> {};

TEST_P(PinnedHandshake, ConnectsWithTheRegisteredKeyOnly) {
  const Handshake& h = GetParam();
  peer().set_routes({{h.site, {{"GET /", metadata_reply()}}}});

  // The connection goes to the IP address, while "acme" is what the peer must see as SNI and, with
  // the port, as the Host header.
  auto metadata = fetch_endpoint_metadata(ip(h.site), "acme", pin(h.site));
  ASSERT_TRUE(metadata) << metadata.error().display();
  EXPECT_EQ(metadata->site.name, "Acme Tools");
  auto requests = peer().requests_to(h.site);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["tls_version"], h.tls_version);
  EXPECT_EQ(requests[0]["sni"], "acme");
  EXPECT_EQ(header_of(requests[0], "host"), "acme:710");

  // Any other key ends the handshake before a request is sent.
  peer().set_routes({{h.site, {{"GET /", metadata_reply()}}}});
  // Another listener's real pin serves as the wrong one; "direct" takes that of "ed13", since its
  // own would match. The std::string makes == compare text and not pointers.
  const std::string wrong_pin = pin(h.site == std::string("direct") ? "ed13" : "direct");
  auto refused = fetch_endpoint_metadata(ip(h.site), "acme", wrong_pin);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Transport);
  EXPECT_EQ(refused.error().message, "registry pin mismatch: expected " + wrong_pin + ", got " + pin(h.site));
  EXPECT_TRUE(refused.error().display().starts_with("QEV endpoint request failed: TLS handshake failed"))
      << refused.error().display();
  // The client may return before the peer has noted the failure, so wait for the entry first. The
  // count of zero below also relies on the second set_routes having dropped the earlier request
  // from the log.
  auto log = peer().wait_for_log(h.site, 1);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back()["event"], "handshake-failed");
  EXPECT_TRUE(peer().requests_to(h.site).empty());
}

INSTANTIATE_TEST_SUITE_P(KeysAndVersions, PinnedHandshake,
                         ::testing::Values(Handshake{"rsa12", "TLSv1.2"}, Handshake{"rsa13", "TLSv1.3"},
                                           Handshake{"ecdsa12", "TLSv1.2"}, Handshake{"ecdsa13", "TLSv1.3"},
                                           Handshake{"ed12", "TLSv1.2"}, Handshake{"ed13", "TLSv1.3"},
                                           Handshake{"direct", "TLSv1.3"}),
                         [](const auto& info) { return std::string(info.param.site); });

// On a network that reaches the world only through a proxy, the proxy the
// environment names is asked for a tunnel to the registry's address, and the
// pin is checked at the far end of the tunnel as on a direct connection.
TEST_F(PinnedTls, PinnedRequestsTunnelThroughTheEnvironmentsProxyAndKeepThePin) {
  LoopbackConnectProxy proxy;
  auto fetch_through_proxy = [&](const std::string& with_pin) {
    // The fixture's SetUp puts "*" in no_proxy, which would keep the requests off the proxy, so
    // both spellings are overridden for the length of one call.
    ScopedEnv no_proxy("no_proxy", nullptr), no_proxy_upper("NO_PROXY", nullptr);
    ScopedEnv https_proxy("https_proxy", proxy.url().c_str());
    return fetch_endpoint_metadata(ip("ed13"), "acme", with_pin);
  };
  peer().set_routes({{"ed13", {{"GET /", metadata_reply()}}}});
  auto metadata = fetch_through_proxy(pin("ed13"));
  ASSERT_TRUE(metadata) << metadata.error().display();
  auto requests = peer().requests_to("ed13");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["sni"], "acme");
  EXPECT_EQ(header_of(requests[0], "host"), "acme:710");

  const std::string wrong_pin = pin("direct");
  auto refused = fetch_through_proxy(wrong_pin);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "registry pin mismatch: expected " + wrong_pin + ", got " + pin("ed13"));
  // The routes were not set again, so the first request is still in the log and a count of one
  // means that the second fetch sent none.
  EXPECT_EQ(peer().requests_to("ed13").size(), 1u) << "a request went out over the refused handshake";
  // The refused fetch opened a tunnel too, because the pin can be checked only at its far end;
  // both entries name the IP address, not "acme".
  EXPECT_EQ(proxy.tunnels(), (std::vector<std::string>{ip("ed13") + ":710", ip("ed13") + ":710"}));
}

TEST(PinVerifierText, IsTheStructureForm) {
  EXPECT_EQ(
      debug_text(PinVerifier{"abc=", {}}),
      "PinVerifier { expected_b64: \"abc=\", algs: [ecdsa_secp384r1_sha384, ecdsa_secp256r1_sha256, ed25519, "
      "rsa_pss_rsae_sha512, rsa_pss_rsae_sha384, rsa_pss_rsae_sha256, rsa_pkcs1_sha512, rsa_pkcs1_sha384, "
      "rsa_pkcs1_sha256] }");
}

}  // namespace
}  // namespace velmorin::qev::testing
