#pragma once
// Starts and scripts the identity test peer (identity_peer.py): the identity
// service and the development provider over HTTPS on one loopback port, with
// a certificate authority made for this run. The peer ends when this object
// closes its standard input.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "account/identity_config.h"
#include "base/json.h"
#include "peers/python_peer_process.h"
#include "test_support/temp_dir.h"

namespace velmorin::testing {

inline constexpr const char* kPeerDomain = "arko.test";
inline constexpr const char* kPeerDevHost = "dev.arkodev.test";
inline constexpr const char* kPeerProductionClientId = "velmorin-test-production-client-00000000";
inline constexpr const char* kPeerDevClientId = "velmorin-test-development-client-0000000";
// The development code the peer's settings accept.
inline constexpr const char* kPeerDevCode = "Sandbox-Open-Sesame";

class IdentityPeer {
 public:
  IdentityPeer();
  IdentityPeer(const IdentityPeer&) = delete;
  IdentityPeer& operator=(const IdentityPeer&) = delete;

  int port() const { return port_; }
  const std::string& ca_file() const { return ca_file_; }
  // The peer's own certificate (PEM), for a client that trusts it by name rather than by its authority.
  std::string server_certificate_file() const;
  // Settings that send every identity request to this peer.
  IdentitySettings settings() const;

  // Replaces the scripted behaviour (see identity_peer.py) and forgets logged requests.
  void set_config(const JsonValue& config);
  // The requests logged so far, oldest first: {host, method, path, authorization, body}.
  std::vector<JsonValue> requests() const;

 private:
  TempDir workdir_;
  peers::PythonPeerProcess process_;  // after the folder it is given
  int port_ = 0;
  std::string ca_file_;
};

// Points the account code at the peer and restores the previous settings when it goes.
class PeerIdentitySettings {
 public:
  explicit PeerIdentitySettings(const IdentityPeer& peer);
  ~PeerIdentitySettings();

 private:
  IdentitySettings saved_;
};

}  // namespace velmorin::testing
