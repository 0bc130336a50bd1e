#pragma once
// The signed provider registry's records: a provider's entry and the detached
// signature file published next to it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmorin::qev {

struct ProviderRecord {
  std::uint32_t version = 0;
  std::string id;
  std::string generated_at;
  std::uint64_t ttl_seconds = 0;
  std::optional<std::string> endpoint_ip;         // the QEV endpoint's address (port 710)
  std::optional<std::string> sni;                 // its TLS name; the provider id when missing or empty
  std::optional<std::string> pubkey_fingerprint;  // the pin: base64 SHA-256 of the certificate's key info
  std::vector<std::string> capabilities;
  std::string status;
  std::optional<std::string> trust_badge;
  std::string lease_expires_at;
};

struct SigFile {
  std::string alg;
  std::string key_id;
  std::string sig;
};

Result<ProviderRecord> parse_provider_record(std::string_view text);
Result<SigFile> parse_sig_file(std::string_view text);

}  // namespace velmorin::qev
