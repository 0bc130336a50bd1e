#pragma once
// The sync key's text forms: the recovery code a person writes down and types
// in (56 base-32 symbols in 14 groups of 4, the key and a 3-byte checksum), and
// the stored key text (base64url).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "sync/secret.h"

namespace velmorin {

// "XXXX-" × 13 + "XXXX".
inline constexpr std::size_t kRecoveryCodeLength = 69;

// The recovery code's text, held in memory that is wiped on release.
SecretBytes format_recovery_code(const SecretKey& key);
// Cuts a text into pieces of `piece_size` bytes (the last may be shorter); a size of 0 aborts.
std::vector<std::string_view> chunk_recovery_code(std::string_view text, std::size_t piece_size);
// Lenient reading of a typed code; none for any bad symbol, length or checksum.
std::optional<SecretKey> parse_recovery_code(std::string_view text);

// The stored key text: trimmed base64url of exactly 32 bytes.
std::optional<SecretKey> decode_stored_sync_key(std::string_view text);

}  // namespace velmorin
