#include "peers/cloud/cloud_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "net/http_client.h"

extern char** environ;

namespace velmorin::sync_testing {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void give_up(const std::string& why) {
  throw std::runtime_error("cloud test peer: " + why);
}

std::string peer_script() {
  if (const char* source = std::getenv("VELMORIN_SOURCE_DIR"))
    return std::string(source) + "/tests/peers/cloud/cloud_peer.py";
  return "tests/peers/cloud/cloud_peer.py";
}

std::string read_ready_line(int fd) {
  std::string line;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) give_up("no ready line in time");
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, int(left)) <= 0) continue;
    char buffer[512];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) give_up("ended before it was ready");
    line.append(buffer, std::size_t(n));
    if (auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
  }
}

}  // namespace

CloudPeer::CloudPeer() {
  int to_peer[2], from_peer[2];
  if (::pipe2(to_peer, O_CLOEXEC) != 0 || ::pipe2(from_peer, O_CLOEXEC) != 0) give_up("no pipes");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_peer[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_peer[1], STDOUT_FILENO);
  std::string script = peer_script();
  const char* argv[] = {"python3", script.c_str(), nullptr};
  int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_peer[0]);
  ::close(from_peer[1]);
  stdin_fd_ = to_peer[1];
  if (spawned != 0) give_up("cannot start python3");
  std::string line = read_ready_line(from_peer[0]);
  ::close(from_peer[0]);
  auto ready = parse_json_strict(line);
  if (!ready || (*ready)["status"] != "ready") give_up("unreadable ready line: " + line);
  base_url_ = "http://127.0.0.1:" + std::to_string((*ready)["port"].get<int>());
}

CloudPeer::~CloudPeer() {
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

std::string CloudPeer::control(std::string_view method, std::string_view what,
                               const std::string& body) const {
  HttpClientOptions options;
  options.protocols = "http";
  options.allow_environment_proxy = false;
  auto client = HttpClient::build(options);
  if (!client) give_up("no HTTP client");
  auto response =
      client->send(HttpRequest{std::string(method), base_url_ + "/_control/" + std::string(what), {}, body});
  if (!response) give_up("control call failed: " + response.error().display());
  auto text = response->read_body();
  if (!text) give_up("control answer unreadable");
  return *text;
}

void CloudPeer::set_tokens(const JsonValue& tokens) const {
  control("POST", "tokens", write_json_compact(tokens));
}

void CloudPeer::add_fault(std::string_view method, std::string_view path, int status,
                          const JsonValue& headers, int times, std::string_view body) const {
  JsonValue fault = {
      {"method", method}, {"path", path}, {"status", status}, {"times", times}, {"body", body}};
  if (!headers.is_null()) fault["headers"] = headers;
  control("POST", "faults", write_json_compact(JsonValue::array({fault})));
}

void CloudPeer::add_closing_fault(std::string_view method, std::string_view path) const {
  JsonValue fault = {{"method", method}, {"path", path}, {"close", true}};
  control("POST", "faults", write_json_compact(JsonValue::array({fault})));
}

void CloudPeer::set_allowance(std::size_t bytes) const {
  control("POST", "allowance", write_json_compact(JsonValue{{"bytes", bytes}}));
}

JsonValue CloudPeer::log() const {
  auto parsed = parse_json_strict(control("GET", "log", {}));
  if (!parsed) give_up("unreadable log");
  return *parsed;
}

void CloudPeer::reset() const {
  control("POST", "reset", {});
}

}  // namespace velmorin::sync_testing
