#pragma once
// The address of the cloud-profile service.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

// The built-in service address; a deployment value set at build time.
std::string_view builtin_profile_store_url();

// The service address for an account of the given issuer, by the issuer's index
// (0 is the browser's own accounts; organizations and the sandbox have no cloud
// profile and get none). VELMORIN_PROFILE_STORE overrides the built-in address
// when `profile_store_override` accepts it.
std::optional<std::string> resolve_profile_store_url(std::size_t issuer_index);

// An override value, trimmed, when it is an https:// address or a plain http://
// address on exactly 127.0.0.1 (with an optional port) followed by "/" or the end.
// Anything else (another host, 127.0.0.1.evil.example, user information) gives none.
std::optional<std::string> profile_store_override(std::string_view value);

}  // namespace velmorin
