#include "peers/identity/identity_peer.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "base/encoding.h"
#include "base/files.h"
#include "base/unicode.h"

extern char** environ;

namespace velmorin::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string peer_script() {
  if (const char* source = std::getenv("VELMORIN_SOURCE_DIR"))
    return std::string(source) + "/tests/peers/identity/identity_peer.py";
  return VELMORIN_IDENTITY_PEER_SCRIPT;
}

[[noreturn]] void give_up(const std::string& why) {
  throw std::runtime_error("identity test peer: " + why);
}

std::string read_ready_line(int fd, std::chrono::seconds limit) {
  std::string line;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) give_up("no ready line in time");
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, int(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) give_up("ended before it was ready");
    line.append(buffer, std::size_t(n));
    if (auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
  }
}

std::string dev_code_digest() {
  const std::string code = ascii_lower(kPeerDevCode);
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), digest.data());
  return hex_lower(digest);
}

}  // namespace

IdentityPeer::IdentityPeer() {
  int to_peer[2], from_peer[2];
  if (::pipe2(to_peer, O_CLOEXEC) != 0 || ::pipe2(from_peer, O_CLOEXEC) != 0) give_up("no pipes");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_peer[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_peer[1], STDOUT_FILENO);
  const std::string script = peer_script();
  const std::string workdir = workdir_.path().string();
  const char* argv[] = {"python3",        script.c_str(),     "--workdir",
                        workdir.c_str(),  "--domain",         kPeerDomain,
                        "--dev-host",     kPeerDevHost,       "--dev-client-id",
                        kPeerDevClientId, "--prod-client-id", kPeerProductionClientId,
                        nullptr};
  const int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_peer[0]);
  ::close(from_peer[1]);
  stdin_fd_ = to_peer[1];
  if (spawned != 0) give_up("cannot start python3");
  const std::string line = read_ready_line(from_peer[0], std::chrono::seconds(60));
  ::close(from_peer[0]);
  auto ready = parse_json_strict(line);
  if (!ready || (*ready)["status"] != "ready") give_up("not ready: " + line);
  port_ = (*ready)["port"].get<int>();
  ca_file_ = (*ready)["ca_file"].get<std::string>();
}

IdentityPeer::~IdentityPeer() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  if (pid_ <= 0) return;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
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

IdentitySettings IdentityPeer::settings() const {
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

void IdentityPeer::set_config(const JsonValue& config) {
  std::filesystem::remove(workdir_.path() / "requests.jsonl");
  if (!write_file_atomically(workdir_.path() / "config.json", write_json_compact(config)))
    give_up("cannot write the config");
}

std::vector<JsonValue> IdentityPeer::requests() const {
  std::vector<JsonValue> entries;
  std::ifstream file(workdir_.path() / "requests.jsonl");
  for (std::string line; std::getline(file, line);) {
    if (auto entry = parse_json_strict(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

PeerIdentitySettings::PeerIdentitySettings(const IdentityPeer& peer) : saved_(identity_settings()) {
  set_identity_settings(peer.settings());
}

PeerIdentitySettings::~PeerIdentitySettings() {
  set_identity_settings(saved_);
}

}  // namespace velmorin::testing
