#pragma once
// The agent's Unix stream socket: where it is, connecting with retries while
// its backlog is full, checking that it belongs to the same user, and
// reading and writing with a deadline.

#include <chrono>
#include <filesystem>
#include <span>

#include "passwords/agent_frame.h"
#include "passwords/lockwen_error.h"

namespace velmorin {

using Deadline = std::chrono::steady_clock::time_point;

struct LockwenTransport {
  std::filesystem::path socket_path;
  // A full backlog is retried: so many connects, with this pause after each busy one.
  int busy_attempts = 30;
  std::chrono::milliseconds busy_pause{100};
};

// "Omberly.Lockwen.Agent" in $XDG_RUNTIME_DIR, or in /run/user/<uid> when unset.
std::filesystem::path default_lockwen_socket_path();

class SocketFd {
 public:
  explicit SocketFd(int fd = -1) : fd_(fd) {}
  SocketFd(SocketFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SocketFd& operator=(SocketFd&& other) noexcept;
  ~SocketFd();
  int get() const { return fd_; }

 private:
  int fd_;
};

// A connected, non-blocking socket whose peer runs as the same user. The
// busy retries stop at the deadline ("Lockwen did not answer in time").
LockwenResult<SocketFd> connect_lockwen_agent(const LockwenTransport& transport, Deadline deadline);

// Writes every byte (never raising SIGPIPE) or gives the error.
std::expected<void, LockwenError> write_all(const SocketFd& socket, std::span<const std::uint8_t> bytes,
                                            Deadline deadline);

ReadOutcome read_exactly(const SocketFd& socket, std::span<std::uint8_t> out, Deadline deadline);

}  // namespace velmorin
