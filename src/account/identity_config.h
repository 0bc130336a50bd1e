#pragma once
// Where the identity service lives and who the browser is to it. The defaults
// are fixed when the library is built (CMake cache variables
// VELMORIN_IDENTITY_*); tests point them at their own identity peer.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/http_client.h"

namespace velmorin {

struct IdentitySettings {
  // Host part shared by every organization ("{slug}.{domain}"); may carry a ":port".
  std::string identity_domain;
  std::string dev_provider_host;  // may carry a ":port"
  std::string dev_provider_name;
  std::string production_client_id;
  std::string dev_client_id;
  std::string dev_provider_digest;  // SHA-256 of the development code, 64 lower-case hex digits
  // When not empty, every identity host is reached at this IPv4 address instead of a DNS lookup.
  std::string connect_address;
  // When not empty, a PEM file of certificates trusted besides the system's.
  std::string extra_ca_file;
  friend bool operator==(const IdentitySettings&, const IdentitySettings&) = default;
};

// A copy of the settings in force; safe from any thread.
IdentitySettings identity_settings();
void set_identity_settings(IdentitySettings settings);

// A client for one request to an identity host: the whole call bounded by
// `limit`, no redirects followed, the configured address and trust applied.
Result<HttpClient> identity_client(std::string_view url, std::chrono::milliseconds limit);

}  // namespace velmorin
