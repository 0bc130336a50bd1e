#pragma once
// Starts and scripts the QEV test peer (qev_peer.py): QEV sites over TLS on
// 127.x.y.z:710 and a signed provider registry, made fresh for each test
// process. The peer ends when this object closes its standard input.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "peers/python_peer_process.h"
#include "test_support/temp_dir.h"

namespace velmorin::qev::testing {

struct PeerSite {
  std::string ip;
  int port = 0;
  std::string pin;  // of the certificate it presents, computed with the openssl tool
};

struct PeerCertificate {
  std::string pem;
  std::string der;
  std::string pin;
  std::string bare_key_pin;  // over the key bytes alone, not the whole key info
};

class QevPeer {
 public:
  QevPeer();
  QevPeer(const QevPeer&) = delete;
  QevPeer& operator=(const QevPeer&) = delete;

  // Empty when the peer runs; otherwise why it could not bind its ports.
  const std::string& unavailable_reason() const { return unavailable_; }

  const PeerSite& site(const std::string& name) const { return sites_.at(name); }
  const PeerCertificate& certificate(const std::string& name) const { return certificates_.at(name); }
  const std::string& ca_file() const { return ca_file_; }
  // Standard base64 of the registry's public keys: "main" signs, "other" is a stranger.
  const std::string& registry_key(const std::string& name) const { return registry_keys_.at(name); }

  // Replaces the scripted answers ({site: {"METHOD /path": response}}), forgets
  // logged requests and closes every gate.
  void set_routes(const JsonValue& routes);
  // Lets the chunks that wait on this gate go out.
  void open_gate(const std::string& name);
  // The requests and refused handshakes logged so far, oldest first.
  std::vector<JsonValue> log() const;
  std::vector<JsonValue> requests_to(const std::string& site) const;
  // Waits until `count` log entries of the site exist (a refused handshake is logged after the client left).
  std::vector<JsonValue> wait_for_log(const std::string& site, std::size_t count,
                                      std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

 private:
  TempDir workdir_;
  peers::PythonPeerProcess process_;  // after the folder it is given
  std::string unavailable_;
  std::map<std::string, PeerSite> sites_;
  std::map<std::string, PeerCertificate> certificates_;
  std::map<std::string, std::string> registry_keys_;
  std::string ca_file_;
};

// The peer shared by the tests of one process, started on first use.
QevPeer& shared_qev_peer();

// Points the library's registry settings at the peer's registry and trusts the
// peer's test CA; restores the previous settings when it goes.
class PeerSettings {
 public:
  explicit PeerSettings(const QevPeer& peer, const std::string& key_name = "main");
  ~PeerSettings();

 private:
  std::string saved_base_url_, saved_address_, saved_key_, saved_ca_;
};

}  // namespace velmorin::qev::testing

// Skips the test, saying why, where the peer could not bind port 710.
#define QEV_REQUIRE_PEER(peer)                                                                \
  do {                                                                                        \
    if (!(peer).unavailable_reason().empty())                                                 \
      GTEST_SKIP() << "the QEV test peers need port 710 on loopback, which needs root here: " \
                   << (peer).unavailable_reason();                                            \
  } while (false)
