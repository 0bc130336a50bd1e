#pragma once
// The signed provider registry: a provider's record is fetched with its
// detached Ed25519 signature and read only when the registry's key verifies
// the exact bytes received.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "qev/provider_record.h"

namespace velmorin::qev {

inline constexpr std::string_view kRegistryUserAgent = "Velmorin/0.3.3";
inline constexpr std::string_view kSignatureAlgorithm = "ed25519";
inline constexpr std::string_view kSigningKeyId = "qevproto-root-2026";

using Ed25519PublicKey = std::array<std::uint8_t, 32>;

// The provider's record at "{registry}/providers/{id}.json". Only ids of ASCII
// letters, digits, "-" and "_" are asked for, and the record must be the one
// of that id.
Result<ProviderRecord> fetch_provider_record(std::string_view id);

// The file's bytes, returned only when its signature file ("{url}.sig") verifies.
Result<std::string> fetch_signed_registry_file(const std::string& url);

// The registry's public key from the settings, decoded afresh on every call.
// Its errors are of kind Unconfigured.
Result<Ed25519PublicKey> decode_registry_key();

// The checks of a signature file against the file it signs, in their fixed
// order (algorithm, key id, base64, length, key, signature). Its errors are
// of kind Unverified, except the key's.
Status verify_registry_signature(std::string_view file, std::string_view sig_file_text);

// The registry's answer failed its signature check: the one registry failure
// that says the answer may have been altered. A record that verifies but
// cannot be read, or names another id, is an ordinary failure to look the
// name up.
bool is_registry_signature_error(const Error& error);

// The program has no usable registry key (it was built or started without
// one, or with one that does not decode): the answer could not be checked,
// through no fault of the registry's.
bool is_registry_key_error(const Error& error);

}  // namespace velmorin::qev
