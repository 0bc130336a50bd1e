/*
 * Replaces OpenSSL's certificate chain check with a comparison of the server key's hash against a
 * registered pin. configure_pinned_tls installs check_pinned_leaf with a PinVerifier as its
 * argument; during a handshake that callback encodes the leaf certificate, compares its pin, then
 * tests the key size. A refusal leaves its reason in the verifier, where the owner of the
 * connection can read it. add_trust_anchors serves the other case, ordinary validation with extra
 * certificates.
 */
#include "qev/pinned_tls.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

#include "base/encoding.h"

namespace velmorin::qev {
namespace {

constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kTls13Suites =
    "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* kGroups = "X25519:P-256:P-384";
constexpr const char* kSignatureSchemes =
    "ecdsa_secp384r1_sha384:ecdsa_secp256r1_sha256:ed25519:rsa_pss_rsae_sha512:rsa_pss_rsae_sha384:"
    "rsa_pss_rsae_sha256:rsa_pkcs1_sha512:rsa_pkcs1_sha384:rsa_pkcs1_sha256";
// RSA keys outside this range are not used for handshake signatures.
constexpr int kMinRsaBits = 2048;
constexpr int kMaxRsaBits = 8192;

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};

// Only RSA keys are measured; other key types pass here.
Status check_key_size(X509* cert) {
  EVP_PKEY* key = X509_get0_pubkey(cert);
  if (key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
    int bits = EVP_PKEY_get_bits(key);
    if (bits < kMinRsaBits || bits > kMaxRsaBits)
      return fail(
          fmt::format("server RSA key has {} bits; {} to {} are accepted", bits, kMinRsaBits, kMaxRsaBits));
  }
  return ok();
}

// Runs in place of the chain check for every connection of a pinned client.
int check_pinned_leaf(X509_STORE_CTX* store, void* arg) {
  auto* verifier = static_cast<PinVerifier*>(arg);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  // With a null pointer i2d_X509 allocates the buffer itself, so it must be freed below. Freeing
  // null is harmless when there was no leaf.
  unsigned char* der = nullptr;
  int length = leaf ? i2d_X509(leaf, &der) : -1;
  Status checked = length > 0 ? verify_pinned_server_cert({der, std::size_t(length)}, verifier->expected_b64)
                              : Status(fail("cannot parse server certificate"));
  OPENSSL_free(der);
  // The pin comes first, so a wrong key is reported as a mismatch whatever its size.
  if (checked) checked = check_key_size(leaf);
  if (checked) return 1;
  // The callback can only return a number to OpenSSL, so the readable reason travels through the
  // verifier.
  verifier->failure = checked.error().message;
  X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

}  // namespace

Result<std::string> spki_pin_of_certificate(std::span<const std::uint8_t> der_certificate) {
  const unsigned char* cursor = der_certificate.data();
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &cursor, long(der_certificate.size())));
  // d2i_X509 moves the cursor past what it parsed; a cursor short of the end means extra bytes
  // after the certificate, which are refused.
  if (!cert || cursor != der_certificate.data() + der_certificate.size())
    return fail("cannot parse server certificate");
  unsigned char* spki = nullptr;
  // Only the key part is hashed, so a renewed certificate with the same key keeps its pin. The
  // 32-byte digest gives 44 base64 characters.
  int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &spki);
  if (length <= 0) return fail("cannot parse server certificate");
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(spki, std::size_t(length), digest);
  OPENSSL_free(spki);
  return encode_base64(digest);
}

Status verify_pinned_server_cert(std::span<const std::uint8_t> der_certificate,
                                 std::string_view expected_b64) {
  // A certificate that cannot be parsed returns its own error here, before any comparison.
  auto computed = VELMORIN_TRY(spki_pin_of_certificate(der_certificate));
  if (computed == expected_b64) return ok();
  return fail(fmt::format("registry pin mismatch: expected {}, got {}", expected_b64, computed));
}

std::string debug_text(const PinVerifier& verifier) {
  std::string schemes;
  for (std::string_view rest = kSignatureSchemes; !rest.empty();) {
    std::string_view scheme = rest.substr(0, rest.find(':'));
    // Drops the scheme and its colon. The last scheme has no colon after it, so the minimum keeps
    // the removal within the text and ends the loop.
    rest.remove_prefix(std::min(rest.size(), scheme.size() + 1));
    if (!schemes.empty()) schemes += ", ";
    schemes += scheme;
  }
  return fmt::format("PinVerifier {{ expected_b64: \"{}\", algs: [{}] }}", verifier.expected_b64, schemes);
}

Status configure_pinned_tls(ssl_ctx_st* context, PinVerifier* verifier) {
  // TLS 1.2 and 1.3 suites are separate settings in OpenSSL, so both lists are needed.
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) != 1 ||
      SSL_CTX_set_cipher_list(context, kTls12Suites) != 1 ||
      SSL_CTX_set_ciphersuites(context, kTls13Suites) != 1 || SSL_CTX_set1_groups_list(context, kGroups) != 1)
    return fail("setting up the protocol versions of the pinned client");
  if (SSL_CTX_set1_sigalgs_list(context, kSignatureSchemes) != 1)
    return fail("setting up the signature schemes of the pinned client");
  // A resumed session does not present the certificate again, so the pin check would not run for
  // it.
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  // The context keeps a bare pointer to the verifier and does not own it.
  SSL_CTX_set_cert_verify_callback(context, check_pinned_leaf, verifier);
  return ok();
}

// Loads into the context's existing store, so anchors already there stay in force.
Status add_trust_anchors(ssl_ctx_st* context, const std::string& pem_file) {
  if (X509_STORE_load_file(SSL_CTX_get_cert_store(context), pem_file.c_str()) != 1)
    return fail(fmt::format("cannot load trusted certificates from {}", pem_file));
  return ok();
}

}  // namespace velmorin::qev
