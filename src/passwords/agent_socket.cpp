/*
 * Opens the Unix stream socket to the agent and moves raw bytes over it in both directions.
 * connect_lockwen_agent hands out a SocketFd once the connect and the check of the peer's user
 * have both succeeded, and that object owns the descriptor which write_all and read_exactly then
 * use. The descriptor is non-blocking, so both transfer loops try the system call first and fall
 * back to wait_ready when it would block. A deadline is a fixed point on the steady clock, so one
 * value can bound connecting, writing and reading together.
 */
#include "passwords/agent_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace velmorin {
namespace {

constexpr const char* kSocketName = "Omberly.Lockwen.Agent";

// Waits until the socket is ready for `events` or the deadline passes; false on time-out.
bool wait_ready(int fd, short events, Deadline deadline) {
  // Loops because poll can be interrupted or reach its own cap before the deadline; the time left
  // is worked out anew each round.
  while (true) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    // The cast above drops fractions, so 2.7 ms left counts as 2 and polls for 3. The 60 s cap
    // keeps a far deadline within poll's int.
    int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count() + 1, 60'000)));
    // A positive result also covers an error or hang-up on the socket, which the next send or recv
    // then reports.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // let the next read or write report the error
  }
}

}  // namespace

std::filesystem::path default_lockwen_socket_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty variable counts as unset, since it would give a path relative to the working
  // directory.
  std::filesystem::path folder = runtime != nullptr && *runtime != '\0'
                                     ? std::filesystem::path(runtime)
                                     : std::filesystem::path("/run/user") / std::to_string(::getuid());
  return folder / kSocketName;
}

SocketFd& SocketFd::operator=(SocketFd&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    // The source gives up the number, or its destructor would close a descriptor that now belongs
    // to this object.
    other.fd_ = -1;
  }
  return *this;
}

SocketFd::~SocketFd() {
  if (fd_ >= 0) ::close(fd_);
}

LockwenResult<SocketFd> connect_lockwen_agent(const LockwenTransport& transport, Deadline deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = transport.socket_path.native();
  // The path must be shorter than sun_path, so that the zeroed address still ends it with a zero
  // byte.
  if (path.empty() || path.size() >= sizeof(address.sun_path))
    return std::unexpected(lockwen_error_from_io(path.empty() ? ENOENT : ENAMETOOLONG));
  std::memcpy(address.sun_path, path.data(), path.size());

  for (int attempt = 1;; ++attempt) {
    // Each attempt gets a new socket; the destructor closes a busy one at the end of its round.
    SocketFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return std::unexpected(lockwen_error_from_io(errno));
    int connected;
    do {
      connected = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (connected != 0 && errno == EINTR);
    if (connected == 0) {
      // Anyone who can create the socket file could pose as the agent; only
      // a process of the same user is trusted with sign-ins.
      ucred peer{};
      socklen_t size = sizeof(peer);
      if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::unexpected(lockwen_error_from_io(errno));
      if (peer.uid != ::geteuid()) return lockwen_unreachable("Lockwen's socket belongs to another user");
      return socket;
    }
    // A full backlog: every instance of the agent is busy.
    if (errno != EAGAIN) return std::unexpected(lockwen_error_from_io(errno));
    // The pause never runs past the caller's deadline.
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left > std::chrono::steady_clock::duration::zero())
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(transport.busy_pause, left));
    // Tested after the pause, so the defaults of 30 attempts and 100 ms give up after about 3 s,
    // last pause included.
    if (attempt >= transport.busy_attempts) return lockwen_unreachable("Lockwen's socket stayed busy");
    if (std::chrono::steady_clock::now() >= deadline)
      return lockwen_unreachable("Lockwen did not answer in time");
  }
}

std::expected<void, LockwenError> write_all(const SocketFd& socket, std::span<const std::uint8_t> bytes,
                                            Deadline deadline) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::send(socket.get(), bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
    if (n >= 0) {
      // send may take only part of the bytes, so the next round goes on from this offset.
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_ready(socket.get(), POLLOUT, deadline))
        return lockwen_unreachable("Lockwen did not answer in time");
      continue;
    }
    return std::unexpected(lockwen_error_from_io(errno));
  }
  return {};
}

ReadOutcome read_exactly(const SocketFd& socket, std::span<std::uint8_t> out, Deadline deadline) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t n = ::recv(socket.get(), out.data() + filled, out.size() - filled, 0);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
      continue;
    }
    // The loop never asks for zero bytes, so a zero here can only mean that the peer closed its
    // end.
    if (n == 0) return {ReadOutcome::Stop::Closed};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_ready(socket.get(), POLLIN, deadline)) return {ReadOutcome::Stop::TimedOut};
      continue;
    }
    if (errno == ECONNRESET || errno == EPIPE) return {ReadOutcome::Stop::Closed};
    if (errno == ETIMEDOUT) return {ReadOutcome::Stop::TimedOut};
    return {ReadOutcome::Stop::Failed, errno};
  }
  return {};
}

}  // namespace velmorin
