#pragma once
// A test peer written in Python (or run by another interpreter, such as node):
// it runs while its standard input is open, prints one JSON line on its
// standard output once it listens, and ends when that input closes.
// Header-only, as each peer's source is compiled into the programs that use it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json.h"
#include "test_support/start_limit.h"

extern char** environ;

namespace velmorin::peers {

class PythonPeerProcess {
 public:
  // Starts `interpreter script args...` and reads its ready line within the
  // start limit; throws std::runtime_error naming `peer` when it cannot.
  PythonPeerProcess(std::string_view peer, const std::string& script, const std::vector<std::string>& args,
                    const char* interpreter = "python3")
      : peer_(peer) {
    int to_peer[2], from_peer[2];
    if (::pipe2(to_peer, O_CLOEXEC) != 0 || ::pipe2(from_peer, O_CLOEXEC) != 0) give_up("no pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_peer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_peer[1], STDOUT_FILENO);
    std::vector<const char*> argv{interpreter, script.c_str()};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawnp(&pid_, interpreter, &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_peer[0]);
    ::close(from_peer[1]);
    stdin_fd_ = to_peer[1];
    if (spawned != 0) {
      ::close(from_peer[0]);
      give_up(std::string("cannot start ") + interpreter);
    }
    const std::string line = read_ready_line(from_peer[0], process_start_limit());
    ::close(from_peer[0]);
    auto ready = parse_json_strict(line);
    if (!ready) give_up("unreadable ready line: " + line);
    ready_ = std::move(*ready);
  }

  // Closes the peer's input and gives it five seconds to end before killing it.
  ~PythonPeerProcess() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    if (pid_ <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  PythonPeerProcess(const PythonPeerProcess&) = delete;
  PythonPeerProcess& operator=(const PythonPeerProcess&) = delete;

  // The peer's ready line: at least {"status": ...}, and what it tells of itself.
  const JsonValue& ready() const { return ready_; }

  [[noreturn]] void give_up(const std::string& why) const {
    throw std::runtime_error(peer_ + " test peer: " + why);
  }

 private:
  std::string read_ready_line(int fd, std::chrono::seconds limit) const {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) give_up("no ready line within " + std::to_string(limit.count()) + " s");
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, int(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) give_up("ended before it was ready");
      line.append(buffer, std::size_t(n));
      if (auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
    }
  }

  std::string peer_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  JsonValue ready_;
};

}  // namespace velmorin::peers
