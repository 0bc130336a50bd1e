#pragma once
// The stored pairing with the password manager: the browser's key seed and
// the agent's pinned identity, kept in the credential store under
// "lockwen-browser-key" or, without one, in "lockwen.json" (mode 0600).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "passwords/key_store.h"
#include "passwords/lockwen_error.h"
#include "passwords/secret.h"

namespace velmorin {

inline constexpr std::string_view kLockwenKeyEntry = "lockwen-browser-key";
inline constexpr std::string_view kLockwenPairingFile = "lockwen.json";

// Where the record lives: the credential store when there is one, and the profile folder.
struct PairingPlace {
  std::filesystem::path profile_dir;
  KeyStore* key_store = nullptr;
};

struct StoredPairing {
  SecretString seed;     // 64 hex digits
  std::string identity;  // 64 hex digits
  std::int64_t paired = 0;
};

// Reads and validates one record: the seed must give a key pair and the
// identity must be 64 ASCII characters that decode as hex to 32 bytes.
std::optional<StoredPairing> parse_lockwen_pairing(std::span<const std::uint8_t> json);

// The stored record, validated. A record found in the credential store is
// the answer even when it is invalid; the file is read only without one.
std::optional<StoredPairing> load_lockwen_pairing(const PairingPlace& place);

// The record as compact JSON: {"seed","identity","paired"}.
SecretString write_lockwen_pairing(const StoredPairing& record);

// Stores the record's JSON text; true when it went to "lockwen.json".
LockwenResult<bool> store_lockwen_pairing(const PairingPlace& place, std::string_view json);

// Deletes the credential and the file; failures are ignored.
void remove_lockwen_pairing(const PairingPlace& place);

// A small file read into wiped memory; none when it cannot be read or is
// larger than `max_size`.
std::optional<SecretBytes> read_secret_file(const std::filesystem::path& path, std::size_t max_size);

}  // namespace velmorin
