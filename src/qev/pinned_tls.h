#pragma once
// TLS pinned to a registered key: a provider's endpoint is trusted because the
// signed registry names the key its certificate carries, not because of a
// certificate authority. The handshake signatures are still checked against
// that certificate's key, so a server passes only when it holds the private key.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

struct ssl_ctx_st;

namespace velmorin::qev {

// Standard base64 (with padding) of SHA-256 over the certificate's DER
// SubjectPublicKeyInfo, the whole SEQUENCE with its tag and length.
Result<std::string> spki_pin_of_certificate(std::span<const std::uint8_t> der_certificate);

// The end-entity check: accepts exactly when the certificate's pin equals
// `expected_b64` byte for byte. Chain, dates, name, key usage and revocation
// are not looked at. Failures: "cannot parse server certificate",
// "registry pin mismatch: expected {expected}, got {computed}".
Status verify_pinned_server_cert(std::span<const std::uint8_t> der_certificate,
                                 std::string_view expected_b64);

// The verifier one pinned connection installs; it records why it refused.
struct PinVerifier {
  std::string expected_b64;
  std::string failure;  // the refusal of the last check, for the error report
};

// Its debug text: the structure form with the pin and the accepted signature schemes.
std::string debug_text(const PinVerifier& verifier);

// Sets up an OpenSSL context for a pinned connection: TLS 1.2 and 1.3 with the
// pinned client's suites, groups and signature schemes, no session cache, and
// `verifier` in place of the certificate chain check. `verifier` must outlive
// the connections made from the context.
Status configure_pinned_tls(ssl_ctx_st* context, PinVerifier* verifier);

// Adds the certificates of a PEM file to the context's trust store, next to the system's.
Status add_trust_anchors(ssl_ctx_st* context, const std::string& pem_file);

}  // namespace velmorin::qev
