/*
 * Runs the identity peer in a temporary folder and exchanges files with it there: set_config
 * writes config.json, and requests reads requests.jsonl. The port and the authority's certificate
 * file come from the ready line, and settings() combines them with the fixed test names.
 * PeerIdentitySettings puts those settings in force for its own lifetime.
 */
#include "peers/identity/identity_peer.h"

#include <openssl/sha.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "base/encoding.h"
#include "base/files.h"
#include "base/unicode.h"

namespace velmorin::testing {
namespace {

std::string peer_script() {
  if (const char* source = std::getenv("VELMORIN_SOURCE_DIR"))
    return std::string(source) + "/tests/peers/identity/identity_peer.py";
  return VELMORIN_IDENTITY_PEER_SCRIPT;
}

[[noreturn]] void give_up(const std::string& why) {
  throw std::runtime_error("identity test peer: " + why);
}

std::string dev_code_digest() {
  // Hashed in lower case, so the digest is that of "sandbox-open-sesame".
  const std::string code = ascii_lower(kPeerDevCode);
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), digest.data());
  return hex_lower(digest);
}

}  // namespace

IdentityPeer::IdentityPeer()
    : process_("identity", peer_script(),
               {"--workdir", workdir_.path().string(), "--domain", kPeerDomain, "--dev-host", kPeerDevHost,
                "--dev-client-id", kPeerDevClientId, "--prod-client-id", kPeerProductionClientId}) {
  const JsonValue& ready = process_.ready();
  if (ready.value("status", std::string()) != "ready") give_up("not ready: " + ready.dump());
  port_ = ready.at("port").get<int>();
  ca_file_ = ready.at("ca_file").get<std::string>();
}

IdentitySettings IdentityPeer::settings() const {
  // One process serves both hosts, so both get the same port: 8443 would give arko.test:8443 and
  // dev.arkodev.test:8443.
  const std::string port = ":" + std::to_string(port_);
  return IdentitySettings{std::string(kPeerDomain) + port,
                          std::string(kPeerDevHost) + port,
                          "Peer Sandbox",
                          kPeerProductionClientId,
                          kPeerDevClientId,
                          dev_code_digest(),
                          "127.0.0.1",
                          ca_file_};
}

std::string IdentityPeer::server_certificate_file() const {
  return (workdir_.path() / "server.pem").string();
}

void IdentityPeer::set_config(const JsonValue& config) {
  // Removing a file that does not exist is no error. The old log goes before the new config is
  // written, so requests made under that config are not deleted with it.
  std::filesystem::remove(workdir_.path() / "requests.jsonl");
  if (!write_file_atomically(workdir_.path() / "config.json", write_json_compact(config)))
    give_up("cannot write the config");
}

// Without a log file the result is empty. Lines that do not parse are skipped, such as one the
// peer has only half written.
std::vector<JsonValue> IdentityPeer::requests() const {
  std::vector<JsonValue> entries;
  std::ifstream file(workdir_.path() / "requests.jsonl");
  for (std::string line; std::getline(file, line);) {
    if (auto entry = parse_json_strict(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

// The initialiser saves the current settings before the body replaces them. Nested objects must
// end in reverse order, or an older state would be put back last.
PeerIdentitySettings::PeerIdentitySettings(const IdentityPeer& peer) : saved_(identity_settings()) {
  set_identity_settings(peer.settings());
}

PeerIdentitySettings::~PeerIdentitySettings() {
  set_identity_settings(saved_);
}

}  // namespace velmorin::testing
