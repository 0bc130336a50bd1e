/*
 * Seals data under a key into an envelope of text fields and opens it again. The format version,
 * item name and key id are bound into the authenticated data; the item name is not stored, so the
 * opener has to supply the same one. Opening checks version, key id, encoding and tag in that
 * order and reports the first that fails. Parsing checks the JSON shape and leaves nonce and data
 * undecoded.
 */
#include "sync/envelope.h"

#include <array>

#include "base/encoding.h"
#include "base/json.h"
#include "sync/crypto.h"
#include "sync/labels.h"

namespace velmorin {
namespace {

std::optional<std::array<std::uint8_t, kAesGcmNonceSize>> decode_nonce(std::string_view text) {
  auto bytes = decode_base64url(text);
  // The array takes exactly 12 bytes, or 16 base64url characters, so the size is tested before the
  // copy.
  if (!bytes || bytes->size() != kAesGcmNonceSize) return std::nullopt;
  std::array<std::uint8_t, kAesGcmNonceSize> nonce{};
  std::copy(bytes->begin(), bytes->end(), nonce.begin());
  return nonce;
}

}  // namespace

std::string_view cloud_data_error_text(CloudDataError error) {
  switch (error) {
    case CloudDataError::DifferentKey:
      return "the cloud profile is locked with a different recovery code";
    case CloudDataError::Damaged:
      return "the cloud profile data is damaged";
    case CloudDataError::NewerVersion:
      return "the cloud profile was written by a newer Velmorin; update to sync";
  }
  return "the cloud profile data is damaged";
}

std::string compute_sync_key_id(const SecretKey& key) {
  Sha256Digest digest = sha256({as_bytes(sync_labels::kKeyId), key.span()});
  // 8 bytes give 16 hex digits. The id is stored in the clear, so it comes from a hash and not
  // from the key's own bytes.
  return hex_lower(std::span(digest.bytes).first(8));
}

// For the item tabs the text is the label, the version, then /tabs/ and the key id. A change to
// this layout makes existing envelopes fail their tag check.
std::vector<std::uint8_t> build_envelope_aad(const SecretKey& key, std::string_view item) {
  std::string aad(sync_labels::kEnvelope);
  aad += std::to_string(kSyncFormatVersion);
  aad += '/';
  aad += item;
  aad += '/';
  aad += compute_sync_key_id(key);
  return {aad.begin(), aad.end()};
}

Envelope seal_envelope(const SecretKey& key, std::string_view item, std::span<const std::uint8_t> plaintext) {
  std::array<std::uint8_t, kAesGcmNonceSize> nonce{};
  // Drawn afresh for each call, because GCM must not use a nonce twice under the same key; sealing
  // equal data again therefore gives different text.
  fill_secure_random(nonce);
  auto sealed = seal_box(key, nonce, build_envelope_aad(key, item), plaintext);
  return Envelope{
      .velmorin_sync = kSyncFormatVersion,
      .kid = compute_sync_key_id(key),
      .nonce = encode_base64url(nonce),
      .data = encode_base64url(sealed),
  };
}

std::expected<SecretBytes, CloudDataError> open_envelope(const SecretKey& key, std::string_view item,
                                                         const Envelope& envelope) {
  // Tested first, so that a newer envelope under another key still says "update".
  if (envelope.velmorin_sync > kSyncFormatVersion) return std::unexpected(CloudDataError::NewerVersion);
  // Told apart before decryption, since a failed tag alone cannot say whether the key or the data
  // is wrong.
  if (envelope.kid != compute_sync_key_id(key)) return std::unexpected(CloudDataError::DifferentKey);
  auto nonce = decode_nonce(envelope.nonce);
  if (!nonce) return std::unexpected(CloudDataError::Damaged);
  auto data = decode_base64url(envelope.data);
  if (!data) return std::unexpected(CloudDataError::Damaged);
  // Decryption overwrites its input, so the ciphertext is copied into the buffer that will hold
  // the plaintext.
  SecretBytes buffer(data->begin(), data->end());
  if (!open_aead_in_place(key, *nonce, build_envelope_aad(key, item), buffer))
    return std::unexpected(CloudDataError::Damaged);
  return buffer;
}

// A fixed content under its own item name lets a key be tested without opening a collection.
Envelope seal_key_check(const SecretKey& key) {
  return seal_envelope(key, kKeyCheckItem, as_bytes(sync_labels::kKeyCheckContent));
}

std::expected<void, CloudDataError> verify_key_check(const SecretKey& key, const Envelope& envelope) {
  auto plain = open_envelope(key, kKeyCheckItem, envelope);
  if (!plain) return std::unexpected(plain.error());
  // Reached when the tag matches but the sealed content is not the expected text.
  if (secret_text(*plain) != sync_labels::kKeyCheckContent) return std::unexpected(CloudDataError::Damaged);
  return {};
}

std::string serialize_envelope(const Envelope& envelope) {
  JsonValue out = JsonValue::object();
  out["velmorin_sync"] = envelope.velmorin_sync;
  out["kid"] = envelope.kid;
  out["nonce"] = envelope.nonce;
  out["data"] = envelope.data;
  return write_json_compact(out);
}

std::string_view expect_envelope() {
  return "struct Envelope";
}

Result<Envelope> visit_envelope(const JsonValue& value) {
  Envelope envelope;
  const JsonField fields[] = {
      {"velmorin_sync", json_take(envelope.velmorin_sync), true},
      {"kid", json_take(envelope.kid), true},
      {"nonce", json_take(envelope.nonce), true},
      {"data", json_take(envelope.data), true},
  };
  VELMORIN_TRY_CONTEXT(read_json_record(value, fields), std::string(expect_envelope()));
  return envelope;
}

Result<Envelope> parse_envelope(std::string_view text) {
  auto value = VELMORIN_TRY(parse_json_strict(text));
  return visit_envelope(value);
}

}  // namespace velmorin
