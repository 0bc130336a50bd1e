/*
 * Seals and opens what two devices hand each other while pairing, and converts it to and from
 * JSON. A key answer is encrypted under a key that both sides derive from an X25519 exchange: the
 * sealing side uses a one-time secret with the request's public key, the opening side its request
 * secret with the `epk` sent along. An Add-a-device offer needs no exchange, as both sides derive
 * the key from the link secret. Each sealing function and its opening counterpart must use the
 * same labels, salt and associated data, or nothing opens.
 */
#include "sync/pairing_crypto.h"

#include <array>

#include "base/encoding.h"
#include "base/json.h"
#include "base/unicode.h"
#include "sync/crypto.h"
#include "sync/labels.h"

namespace velmorin {
namespace {

using Nonce = std::array<std::uint8_t, kAesGcmNonceSize>;

// AES-GCM must not use a nonce twice under one key. This matters most for offers, where the same
// link secret gives the same key each time.
Nonce random_nonce() {
  Nonce nonce{};
  fill_secure_random(nonce);
  return nonce;
}

std::optional<PublicKey> decode_public_key(std::string_view text) {
  auto key = decode_key_base64url(text);
  if (!key) return std::nullopt;
  return key->bytes;
}

// For the id "abc" this is "velmorin-pair/abc". An answer stored under another pairing id
// therefore fails to open.
std::vector<std::uint8_t> key_answer_aad(std::string_view pairing_id) {
  std::string aad(sync_labels::kKeyAnswer);
  aad += pairing_id;
  return {aad.begin(), aad.end()};
}

// Uses no salt, so the link secret alone determines the key; the label keeps it apart from
// key-answer keys.
SecretKey offer_key(const SecretKey& link_secret) {
  return hkdf_sha256({}, link_secret.span(), as_bytes(sync_labels::kOfferInfo));
}

}  // namespace

// The texts begin in lower case because approve_pair_request puts them after a colon.
std::string pairing_error_to_string(PairingError error) {
  switch (error) {
    case PairingError::KeyUnusable:
      return "the other device's key isn't usable";
    case PairingError::AnswerDoesNotOpen:
      return "the answer from the other device doesn't open on this one";
  }
  // Reached only for a value outside the enum; without it the function would end with no result.
  return "the answer from the other device doesn't open on this one";
}

KeyRequestKeys make_key_request_keys() {
  KeyRequestKeys keys;
  keys.secret = random_secret_key();
  keys.public_key = x25519_public_key(keys.secret);
  return keys;
}

// Both public keys go into the salt, so the result depends on this exact pair of keys as well as
// on the shared secret.
SecretKey derive_pairing_key(const SecretKey& shared_secret, const PublicKey& epk,
                             const PublicKey& request_public_key) {
  std::array<std::uint8_t, 64> salt{};
  std::copy(epk.begin(), epk.end(), salt.begin());
  // The sender's key fills bytes 0 to 31 and the request's key bytes 32 to 63. Both devices must
  // keep this order, as swapping the halves gives another key.
  std::copy(request_public_key.begin(), request_public_key.end(), salt.begin() + 32);
  return hkdf_sha256(salt, shared_secret.span(), as_bytes(sync_labels::kKeyAnswerInfo));
}

std::optional<SecretBytes> open_sealed_box(const SecretKey& key, std::string_view nonce,
                                           std::string_view data,
                                           std::span<const std::uint8_t> associated_data) {
  auto nonce_bytes = decode_base64url(trim_unicode_whitespace(nonce));
  // The size must be checked before the fixed-size span below is made from the raw pointer, which
  // would otherwise reach past a shorter nonce.
  if (!nonce_bytes || nonce_bytes->size() != kAesGcmNonceSize) return std::nullopt;
  auto data_bytes = decode_base64url(trim_unicode_whitespace(data));
  if (!data_bytes) return std::nullopt;
  // Decryption overwrites its input, so the ciphertext is first copied into a buffer that wipes
  // itself; the plaintext then exists nowhere else here.
  SecretBytes buffer(data_bytes->begin(), data_bytes->end());
  if (!open_aead_in_place(
          key, std::span<const std::uint8_t, kAesGcmNonceSize>(nonce_bytes->data(), kAesGcmNonceSize),
          associated_data, buffer))
    return std::nullopt;
  // The callers treat the result as text, so bytes that decrypt but aren't UTF-8 are refused like
  // a failed decryption.
  if (!is_valid_utf8(secret_text(buffer))) return std::nullopt;  // the buffer wipes itself
  return buffer;
}

std::expected<SealedRequest, PairingError> seal_key_answer(std::string_view pairing_id,
                                                           std::string_view request_public_key,
                                                           std::string_view plaintext) {
  // Made anew for each answer; its public half is sent as `epk` and the secret half is not kept.
  SecretKey ephemeral = random_secret_key();
  Nonce nonce = random_nonce();
  auto request_key = decode_public_key(request_public_key);
  if (!request_key) return std::unexpected(PairingError::KeyUnusable);
  PublicKey epk = x25519_public_key(ephemeral);
  auto shared = x25519_shared_secret(ephemeral, *request_key);
  // A key can have the right length and still give no usable shared secret, which is reported like
  // one that doesn't decode.
  if (!shared) return std::unexpected(PairingError::KeyUnusable);
  SecretKey key = derive_pairing_key(*shared, epk, *request_key);
  auto sealed = seal_box(key, nonce, key_answer_aad(pairing_id), as_bytes(plaintext));
  return SealedRequest{
      .epk = encode_base64url(epk),
      .nonce = encode_base64url(nonce),
      .data = encode_base64url(sealed),
  };
}

std::expected<SecretBytes, PairingError> open_key_answer(std::string_view pairing_id,
                                                         const KeyRequestKeys& keys,
                                                         const SealedRequest& answer) {
  auto epk = decode_public_key(answer.epk);
  if (!epk) return std::unexpected(PairingError::KeyUnusable);
  // X25519 gives the same secret from this side's secret and the sender's public key as the sender
  // got from the opposite halves.
  auto shared = x25519_shared_secret(keys.secret, *epk);
  if (!shared) return std::unexpected(PairingError::KeyUnusable);
  // The sender's key comes first here too, although on this device it is the foreign one.
  SecretKey key = derive_pairing_key(*shared, *epk, keys.public_key);
  auto plain = open_sealed_box(key, answer.nonce, answer.data, key_answer_aad(pairing_id));
  // One error covers bad encoding, a wrong pairing id, a wrong key, altered data and text that
  // isn't UTF-8.
  if (!plain) return std::unexpected(PairingError::AnswerDoesNotOpen);
  return std::move(*plain);
}

// No pairing id is bound in; any holder of the link secret can open the offer.
SealedOffer seal_add_device_offer(const SecretKey& link_secret, std::string_view plaintext) {
  Nonce nonce = random_nonce();
  auto sealed = seal_box(offer_key(link_secret), nonce, as_bytes(sync_labels::kOfferAssociatedData),
                         as_bytes(plaintext));
  return SealedOffer{.nonce = encode_base64url(nonce), .data = encode_base64url(sealed)};
}

std::expected<SecretBytes, PairingError> open_add_device_offer(const SecretKey& link_secret,
                                                               const SealedOffer& offer) {
  auto plain = open_sealed_box(offer_key(link_secret), offer.nonce, offer.data,
                               as_bytes(sync_labels::kOfferAssociatedData));
  if (!plain) return std::unexpected(PairingError::AnswerDoesNotOpen);
  return std::move(*plain);
}

std::string derive_pairing_code(const PublicKey& public_key) {
  Sha256Digest digest = sha256({as_bytes(sync_labels::kPairingCode), public_key});
  // Reads the first four digest bytes with the highest first, so the code is the same on every
  // processor. Bytes 0, 15, 66 and 71 give 1000007, the remainder 7 and the code "000 007".
  std::uint32_t number = (std::uint32_t(digest.bytes[0]) << 24) | (std::uint32_t(digest.bytes[1]) << 16) |
                         (std::uint32_t(digest.bytes[2]) << 8) | std::uint32_t(digest.bytes[3]);
  std::string digits = std::to_string(number % 1000000);
  // The remainder has one to six digits, so the count of zeros can't go below zero.
  digits.insert(0, 6 - digits.size(), '0');
  return digits.substr(0, 3) + ' ' + digits.substr(3);
}

JsonMap serialize_sealed_request(const SealedRequest& request) {
  return JsonMap{{"epk", request.epk}, {"nonce", request.nonce}, {"data", request.data}};
}

JsonMap serialize_sealed_offer(const SealedOffer& offer) {
  return JsonMap{{"nonce", offer.nonce}, {"data", offer.data}};
}

std::string_view expect_sealed_request() {
  return "struct SealedRequest";
}
std::string_view expect_sealed_offer() {
  return "struct SealedOffer";
}

// Checks only that the three texts are present; their base64url and lengths are checked when the
// answer is opened.
Result<SealedRequest> read_sealed_request_value(const JsonValue& value) {
  SealedRequest request;
  const JsonField fields[] = {
      {"epk", json_take(request.epk), true},
      {"nonce", json_take(request.nonce), true},
      {"data", json_take(request.data), true},
  };
  VELMORIN_TRY_CONTEXT(read_json_record(value, fields), std::string(expect_sealed_request()));
  return request;
}

Result<SealedOffer> read_sealed_offer_value(const JsonValue& value) {
  SealedOffer offer;
  const JsonField fields[] = {
      {"nonce", json_take(offer.nonce), true},
      {"data", json_take(offer.data), true},
  };
  VELMORIN_TRY_CONTEXT(read_json_record(value, fields), std::string(expect_sealed_offer()));
  return offer;
}

}  // namespace velmorin
