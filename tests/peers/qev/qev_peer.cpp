#include "peers/qev/qev_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/files.h"
#include "qev/config.h"

extern char** environ;

namespace velmorin::qev::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string peer_script() {
  if (const char* source = std::getenv("VELMORIN_SOURCE_DIR"))
    return std::string(source) + "/tests/peers/qev/qev_peer.py";
  return VELMORIN_QEV_PEER_SCRIPT;
}

[[noreturn]] void give_up(const std::string& why) {
  throw std::runtime_error("QEV test peer: " + why);
}

// Reads the peer's first line within the limit.
std::string read_ready_line(int fd, std::chrono::seconds limit) {
  std::string line;
  auto deadline = Clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) give_up("no ready line in time");
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, int(left)) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) give_up("ended before it was ready");
    line.append(buffer, std::size_t(n));
    if (auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
  }
}

}  // namespace

QevPeer::QevPeer() {
  int to_peer[2], from_peer[2];
  if (::pipe2(to_peer, O_CLOEXEC) != 0 || ::pipe2(from_peer, O_CLOEXEC) != 0) give_up("no pipes");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_peer[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_peer[1], STDOUT_FILENO);
  std::string script = peer_script();
  std::string workdir = workdir_.path().string();
  const char* argv[] = {"python3", script.c_str(), "--workdir", workdir.c_str(), nullptr};
  int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_peer[0]);
  ::close(from_peer[1]);
  stdin_fd_ = to_peer[1];
  if (spawned != 0) give_up("cannot start python3");

  std::string line = read_ready_line(from_peer[0], std::chrono::seconds(60));
  ::close(from_peer[0]);
  auto ready = parse_json_strict(line);
  if (!ready) give_up("unreadable ready line: " + line);
  if ((*ready)["status"] != "ready") {
    unavailable_ = (*ready).value("reason", std::string("unknown reason"));
    return;
  }
  for (const auto& [name, site] : (*ready)["sites"].items())
    sites_[name] =
        PeerSite{site["ip"].get<std::string>(), site["port"].get<int>(), site["pin"].get<std::string>()};
  for (const auto& [name, cert] : (*ready)["certificates"].items())
    certificates_[name] =
        PeerCertificate{cert["pem"].get<std::string>(), cert["der"].get<std::string>(),
                        cert["pin"].get<std::string>(), cert["bare_key_pin"].get<std::string>()};
  for (const auto& [name, key] : (*ready)["registry_keys"].items())
    registry_keys_[name] = key.get<std::string>();
  ca_file_ = (*ready)["ca_file"].get<std::string>();
}

QevPeer::~QevPeer() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  if (pid_ <= 0) return;
  auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void QevPeer::set_routes(const JsonValue& routes) {
  std::filesystem::remove(workdir_.path() / "requests.jsonl");
  if (!write_file_atomically(workdir_.path() / "routes.json", write_json_compact(routes)))
    give_up("cannot write routes");
}

std::vector<JsonValue> QevPeer::log() const {
  std::vector<JsonValue> entries;
  std::ifstream file(workdir_.path() / "requests.jsonl");
  for (std::string line; std::getline(file, line);) {
    auto entry = parse_json_strict(line);
    if (entry) entries.push_back(std::move(*entry));  // a line being written is read again next time
  }
  return entries;
}

std::vector<JsonValue> QevPeer::requests_to(const std::string& site) const {
  std::vector<JsonValue> requests;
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
    if (entries.size() >= count || Clock::now() > deadline) return entries;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

QevPeer& shared_qev_peer() {
  static QevPeer peer;
  return peer;
}

PeerSettings::PeerSettings(const QevPeer& peer, const std::string& key_name) {
  QevSettings settings = qev_settings();
  saved_base_url_ = settings.registry_base_url;
  saved_address_ = settings.registry_address;
  saved_key_ = settings.registry_public_key;
  saved_ca_ = settings.extra_ca_file;
  if (!peer.unavailable_reason().empty()) return;
  const PeerSite& registry = peer.site("registry");
  settings.registry_base_url = "https://registry.qev.test:" + std::to_string(registry.port) + "/registry";
  settings.registry_address = registry.ip;
  settings.registry_public_key = peer.registry_key(key_name);
  settings.extra_ca_file = peer.ca_file();
  set_qev_settings(std::move(settings));
}

PeerSettings::~PeerSettings() {
  set_qev_settings(QevSettings{saved_base_url_, saved_address_, saved_key_, saved_ca_});
}

}  // namespace velmorin::qev::testing
