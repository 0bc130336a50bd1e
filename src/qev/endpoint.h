#pragma once
// Where a resolved QEV site answers and what the registry says of it: small
// records that travel in events and tab state without the client transport.

#include <optional>
#include <string>

namespace velmorin::qev {

// How a question reaches a resolved site.
struct QevEndpoint {
  std::string sni;                 // the TLS server name and the host of the request URL
  std::optional<std::string> ip;   // the address to connect to; absent for a site found by its own name
  std::optional<std::string> pin;  // the registered key fingerprint
};

// The registry's word on a provider, for the conversation page.
struct RegistryListing {
  std::string status;
  std::optional<std::string> trust_badge;
};

}  // namespace velmorin::qev
