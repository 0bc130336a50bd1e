#pragma once
// Deployment settings of the QEV client: where the signed provider registry
// lives and the key it signs with. Their defaults are fixed when the library
// is built (the CMake cache variables VELMORIN_QEV_*); tests point them at
// their own registry.

#include <string>

namespace velmorin::qev {

struct QevSettings {
  // The registry's https base address, whose path is "/registry" (no trailing "/").
  std::string registry_base_url;
  // When not empty, the registry's host is reached at this address instead of a DNS lookup.
  std::string registry_address;
  // The registry's Ed25519 public key: 44 characters of standard base64.
  std::string registry_public_key;
  // When not empty, a PEM file of certificates trusted besides the system's for ordinary validation.
  std::string extra_ca_file;
};

// The registry's host as its base address names it, with the port when one is
// given ("registry.example:8443").
std::string registry_authority(const QevSettings& settings);
// The registry operator's domain, the one name for it in every text: the
// host of the base address, without a port.
std::string registry_domain(const QevSettings& settings);

// A copy of the settings in force; safe from any thread.
QevSettings qev_settings();
void set_qev_settings(QevSettings settings);

}  // namespace velmorin::qev
