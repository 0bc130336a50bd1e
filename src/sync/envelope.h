#pragma once
// The sealed record every collection and the key-check item travel in, the
// key id that names the sealing key, and the key-check test.

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sync/secret.h"

namespace velmorin {

// The envelope format this program writes; a larger one comes from a newer program.
inline constexpr std::uint32_t kSyncFormatVersion = 1;
inline constexpr std::string_view kKeyCheckItem = "key-check";

struct Envelope {
  std::uint32_t velmorin_sync = kSyncFormatVersion;
  std::string kid;    // 16 lower-case hex digits
  std::string nonce;  // base64url of 12 bytes
  std::string data;   // base64url of the ciphertext and its 16-byte tag
  bool operator==(const Envelope&) const = default;
};

enum class CloudDataError { DifferentKey, Damaged, NewerVersion };

std::string_view cloud_data_error_text(CloudDataError error);

// The first 8 bytes of SHA-256(label, key) as 16 lower-case hex digits.
std::string compute_sync_key_id(const SecretKey& key);
// Label, the current version, "/", the item, "/", the key id.
std::vector<std::uint8_t> build_envelope_aad(const SecretKey& key, std::string_view item);

// Seals under a fresh random nonce; cannot fail.
Envelope seal_envelope(const SecretKey& key, std::string_view item, std::span<const std::uint8_t> plaintext);
std::expected<SecretBytes, CloudDataError> open_envelope(const SecretKey& key, std::string_view item,
                                                         const Envelope& envelope);

// The key-check item that proves a key, and its test.
Envelope seal_key_check(const SecretKey& key);
std::expected<void, CloudDataError> verify_key_check(const SecretKey& key, const Envelope& envelope);

// Compact JSON with the members in declared order.
std::string serialize_envelope(const Envelope& envelope);
// Members in any order, unknown ones skipped, missing or repeated ones refused;
// the four values as an array in declared order are taken too.
Result<Envelope> visit_envelope(const nlohmann::ordered_json& value);
Result<Envelope> parse_envelope(std::string_view text);
std::string_view expect_envelope();

}  // namespace velmorin
