#pragma once
// How a new device receives the sync key without the service seeing it:
// key answers sealed to a one-time X25519 key of the asking device, and
// Add-a-device offers sealed under a secret that travels in a pairing link.
// What is sealed on both roads is the recovery-code text.

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sync/secret.h"

namespace velmorin {

// One-time key pair of a key request; the secret stays in memory only.
struct KeyRequestKeys {
  SecretKey secret;  // raw random bytes, clamped whenever used
  PublicKey public_key;
};

// The answer to a key request.
struct SealedRequest {
  std::string epk;    // base64url of the answering device's ephemeral public key
  std::string nonce;  // base64url of 12 bytes
  std::string data;   // base64url of ciphertext and tag
  bool operator==(const SealedRequest&) const = default;
};

// The sealed content of an Add-a-device offer.
struct SealedOffer {
  std::string nonce;
  std::string data;
  bool operator==(const SealedOffer&) const = default;
};

enum class PairingError { KeyUnusable, AnswerDoesNotOpen };

std::string pairing_error_to_string(PairingError error);

KeyRequestKeys make_key_request_keys();

// HKDF-SHA256: salt = epk then the asking device's public key, input = the shared secret.
SecretKey derive_pairing_key(const SecretKey& shared_secret, const PublicKey& epk,
                             const PublicKey& request_public_key);

// Trims and decodes nonce and data, opens them, and gives the plaintext when it is UTF-8 text.
std::optional<SecretBytes> open_sealed_box(const SecretKey& key, std::string_view nonce,
                                           std::string_view data,
                                           std::span<const std::uint8_t> associated_data);

std::expected<SealedRequest, PairingError> seal_key_answer(std::string_view pairing_id,
                                                           std::string_view request_public_key,
                                                           std::string_view plaintext);
std::expected<SecretBytes, PairingError> open_key_answer(std::string_view pairing_id,
                                                         const KeyRequestKeys& keys,
                                                         const SealedRequest& answer);

SealedOffer seal_add_device_offer(const SecretKey& link_secret, std::string_view plaintext);
std::expected<SecretBytes, PairingError> open_add_device_offer(const SecretKey& link_secret,
                                                               const SealedOffer& offer);

// Six digits from SHA-256(label, public key), written "123 456".
std::string derive_pairing_code(const PublicKey& public_key);

// JSON values with members in name order; the readers take the object form in
// any order (unknown members skipped) or the values as an array (epk, nonce,
// data; nonce, data).
nlohmann::json serialize_sealed_request(const SealedRequest& request);
nlohmann::json serialize_sealed_offer(const SealedOffer& offer);
Result<SealedRequest> read_sealed_request_value(const nlohmann::ordered_json& value);
Result<SealedOffer> read_sealed_offer_value(const nlohmann::ordered_json& value);
std::string_view expect_sealed_request();
std::string_view expect_sealed_offer();

}  // namespace velmorin
