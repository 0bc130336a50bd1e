/*
 * Runs the Python peer as a child process and talks to it through a temporary folder: routes.json
 * and the gates directory go in, requests.jsonl comes out. The constructor reads the peer's ready
 * report and either records why it is unavailable or fills the maps behind the accessors. A test
 * then sets routes, opens gates and reads the log, which is parsed afresh on each call.
 * PeerSettings puts the peer's registry into the library's settings for its own lifetime.
 */
#include "peers/qev/qev_peer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/files.h"
#include "qev/config.h"

namespace velmorin::qev::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string peer_script() {
  // The variable is read at run time and wins over the compiled-in path. Set but empty it still
  // counts, and the path then starts at /tests.
  if (const char* source = std::getenv("VELMORIN_SOURCE_DIR"))
    return std::string(source) + "/tests/peers/qev/qev_peer.py";
  return VELMORIN_QEV_PEER_SCRIPT;
}

[[noreturn]] void give_up(const std::string& why) {
  throw std::runtime_error("QEV test peer: " + why);
}

}  // namespace

QevPeer::QevPeer() : process_("QEV", peer_script(), {"--workdir", workdir_.path().string()}) {
  const JsonValue& ready = process_.ready();
  // A report without a status counts as not ready. The maps then stay empty and the accessors
  // throw std::out_of_range, so callers check unavailable_reason() first.
  if (ready.value("status", std::string()) != "ready") {
    unavailable_ = ready.value("reason", std::string("unknown reason"));
    return;
  }
  for (const auto& [name, site] : ready.at("sites").items())
    sites_[name] =
        PeerSite{site["ip"].get<std::string>(), site["port"].get<int>(), site["pin"].get<std::string>()};
  for (const auto& [name, cert] : ready.at("certificates").items())
    certificates_[name] =
        PeerCertificate{cert["pem"].get<std::string>(), cert["der"].get<std::string>(),
                        cert["pin"].get<std::string>(), cert["bare_key_pin"].get<std::string>()};
  for (const auto& [name, key] : ready.at("registry_keys").items())
    registry_keys_[name] = key.get<std::string>();
  ca_file_ = ready.at("ca_file").get<std::string>();
}

void QevPeer::set_routes(const JsonValue& routes) {
  // The log and gates go before the new routes are written. The other way round, a request served
  // by the new routes could vanish from the log or meet a gate left open.
  std::filesystem::remove(workdir_.path() / "requests.jsonl");
  std::filesystem::remove_all(workdir_.path() / "gates");
  if (!write_file_atomically(workdir_.path() / "routes.json", write_json_compact(routes)))
    give_up("cannot write routes");
}

void QevPeer::open_gate(const std::string& name) {
  // set_routes removes this folder, so it may have to be made again.
  std::filesystem::create_directories(workdir_.path() / "gates");
  if (!write_file_atomically(workdir_.path() / "gates" / name, "open")) give_up("cannot open gate " + name);
}

std::vector<JsonValue> QevPeer::log() const {
  std::vector<JsonValue> entries;
  // Before the first request there may be no file. The loop then reads nothing and the list is
  // empty.
  std::ifstream file(workdir_.path() / "requests.jsonl");
  for (std::string line; std::getline(file, line);) {
    auto entry = parse_json_strict(line);
    if (entry) entries.push_back(std::move(*entry));  // a line being written is read again next time
  }
  return entries;
}

std::vector<JsonValue> QevPeer::requests_to(const std::string& site) const {
  std::vector<JsonValue> requests;
  // Entries without a method are left out here, while wait_for_log counts them.
  for (auto& entry : log())
    if (entry["site"] == site && entry.contains("method")) requests.push_back(std::move(entry));
  return requests;
}

std::vector<JsonValue> QevPeer::wait_for_log(const std::string& site, std::size_t count,
                                             std::chrono::milliseconds limit) const {
  auto deadline = Clock::now() + limit;
  for (;;) {
    std::vector<JsonValue> entries;
    for (auto& entry : log())
      if (entry["site"] == site) entries.push_back(std::move(entry));
    // Running out of time is not an error: the caller gets what there is and must check the size.
    // The log is read before the clock, so even a zero limit gets one look.
    if (entries.size() >= count || Clock::now() > deadline) return entries;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

QevPeer& shared_qev_peer() {
  // Built on the first call, even with several threads calling, and destroyed at process exit. If
  // the constructor throws, the next call tries again.
  static QevPeer peer;
  return peer;
}

PeerSettings::PeerSettings(const QevPeer& peer, const std::string& key_name) {
  QevSettings settings = qev_settings();
  saved_base_url_ = settings.registry_base_url;
  saved_address_ = settings.registry_address;
  saved_key_ = settings.registry_public_key;
  saved_ca_ = settings.extra_ca_file;
  // The old values are saved before this return because the destructor writes them back even when
  // the peer is unavailable.
  if (!peer.unavailable_reason().empty()) return;
  const PeerSite& registry = peer.site("registry");
  settings.registry_base_url = "https://registry.qev.test:" + std::to_string(registry.port) + "/registry";
  settings.registry_address = registry.ip;
  settings.registry_public_key = peer.registry_key(key_name);
  settings.extra_ca_file = peer.ca_file();
  set_qev_settings(std::move(settings));
}

PeerSettings::~PeerSettings() {
  // The values are given by position, so their order must match the fields of QevSettings.
  set_qev_settings(QevSettings{saved_base_url_, saved_address_, saved_key_, saved_ca_});
}

}  // namespace velmorin::qev::testing
