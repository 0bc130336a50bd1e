/*
 * Moves short texts over TCP on the loopback addresses, for the listening and the connecting side
 * alike. The sockets are non-blocking, so every accept, read and write first polls up to a
 * deadline and tries again when the socket was not ready after all. LoopbackListener takes
 * connections and either serves one itself or hands it out as a LoopbackConnection, which keeps
 * its deadline, byte allowance and unread bytes between calls. The connecting functions build on
 * connect_loopback and use the same helpers. Each descriptor has one owner at a time, which closes
 * it.
 */
#include "net/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

namespace velmorin {
namespace {

using Clock = std::chrono::steady_clock;

// Closes the descriptor when it goes out of scope.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Gives up ownership: the -1 left behind makes the destructor do nothing, so the descriptor
  // lives on with the caller.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Reads errno, so it has to be called before anything else can change it.
std::unexpected<Error> system_failure(std::string_view what) {
  return fail(fmt::format("{}: {}", what, std::strerror(errno)), ErrorKind::Transport);
}

// Port and address go in network byte order. Port 0 leaves the choice of port to bind.
sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

sockaddr_in6 loopback_address6(std::uint16_t port) {
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  // Already in network byte order, so it needs no conversion, unlike the IPv4 constant.
  address.sin6_addr = in6addr_loopback;
  return address;
}

// A non-blocking socket listening on `address`; -1 (errno set) when it cannot be had.
int listening_socket(int family, const sockaddr* address, socklen_t length) {
  // The guard closes the socket on each early return; only a fully set up one is released to the
  // caller.
  Socket fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return -1;
  // The fixed sign-in ports come back into use while the connections of the
  // last sign-in linger in TIME_WAIT; a port someone listens on stays refused.
  const int one = 1;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return -1;
  // Keeps this socket to IPv6 alone, since the IPv4 side of the port has a socket of its own.
  if (family == AF_INET6 && ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0)
    return -1;
  if (::bind(fd.get(), address, length) != 0 || ::listen(fd.get(), 8) != 0) return -1;
  return fd.release();
}

// Waits until one of the entries is ready or the deadline passed; false when it passed.
Result<bool> wait_for_any(std::span<pollfd> entries, Clock::time_point deadline) {
  for (;;) {
    // Worked out anew on each round, so a signal that interrupts poll cannot lengthen the wait.
    // The cast drops fractions: with 0.4 ms left the count is 0 and the deadline counts as passed.
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (remaining <= 0) return false;
    // One wait up to the deadline: a long one must not wake the thread every second.
    int ready = ::poll(entries.data(), entries.size(),
                       int(std::min<long long>(remaining, std::numeric_limits<int>::max())));
    // An error or a hang-up on a socket also counts as ready; the call that follows on that socket
    // brings it to light.
    if (ready > 0) return true;
    // A result of 0 or an interrupted poll falls through to the next round, where the clock
    // decides.
    if (ready < 0 && errno != EINTR) return system_failure("waiting on a loopback socket");
  }
}

// Waits for `events` on the socket until the deadline; false when it passed.
Result<bool> wait_for(int fd, short events, Clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  return wait_for_any(std::span(&entry, 1), deadline);
}

// Sends all of `data` or fails; a failure may come after part of it has gone out. Empty data
// succeeds without touching the socket.
Status write_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    if (!VELMORIN_TRY(wait_for(fd, POLLOUT, deadline)))
      return fail("operation timed out while writing to a loopback connection", ErrorKind::Transport);
    // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which by
    // default ends the process; with it the send fails with EPIPE.
    ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return system_failure("writing to a loopback connection");
    }
    // A send may take only part: of 10 bytes with 4 taken, the next round offers the last 6.
    data.remove_prefix(std::size_t(sent));
  }
  return ok();
}

// Reads up to the first line feed; what follows it in the same read is dropped.
Result<std::string> read_line(int fd, std::size_t max_bytes, Clock::time_point deadline) {
  std::string line;
  char buffer[1024];
  for (;;) {
    if (!VELMORIN_TRY(wait_for(fd, POLLIN, deadline)))
      return fail("operation timed out before a full line arrived", ErrorKind::Transport);
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return system_failure("reading from a loopback connection");
    }
    if (got == 0) return fail("the connection closed before a full line", ErrorKind::Transport);
    std::string_view piece(buffer, std::size_t(got));
    std::size_t end = piece.find('\n');
    // Without a line feed `end` is npos, and substr then takes the whole piece.
    line.append(piece.substr(0, end));
    // Checked after each piece, so an endless line is refused early. A CR before the line feed
    // still counts here: with a limit of 8192, 8192 characters plus a CR are too many.
    if (line.size() > max_bytes)
      return fail(fmt::format("the line is longer than {} bytes", max_bytes), ErrorKind::Decode);
    if (end != std::string_view::npos) break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Connects to 127.0.0.1:`port` by the deadline; gives the connected descriptor.
Result<int> connect_loopback(std::uint16_t port, Clock::time_point deadline) {
  Socket fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return system_failure("cannot make a loopback socket");
  sockaddr_in address = loopback_address(port);
  // A non-blocking connect usually returns at once with EINPROGRESS and goes on in the background.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS)
    return system_failure(fmt::format("cannot connect to 127.0.0.1:{}", port));
  // The socket turns writable when the attempt ends, whether it succeeded or failed; SO_ERROR
  // below tells which.
  if (!VELMORIN_TRY(wait_for(fd.get(), POLLOUT, deadline)))
    return fail(fmt::format("operation timed out connecting to 127.0.0.1:{}", port), ErrorKind::Transport);
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    // SO_ERROR hands the cause back as a value, while system_failure takes it from errno.
    errno = error;
    return system_failure(fmt::format("cannot connect to 127.0.0.1:{}", port));
  }
  return fd.release();
}

// Reads what has arrived into `out`, at most `max_bytes`; 0 at the end of the stream.
Result<std::size_t> receive_some(int fd, std::string& out, std::size_t max_bytes,
                                 Clock::time_point deadline) {
  char buffer[8192];
  for (;;) {
    if (!VELMORIN_TRY(wait_for(fd, POLLIN, deadline)))
      return fail("operation timed out reading a loopback connection", ErrorKind::Transport);
    // Never asks for more than the caller's allowance, so bytes beyond it stay in the socket.
    ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, max_bytes), 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return system_failure("reading from a loopback connection");
    }
    out.append(buffer, std::size_t(got));
    return std::size_t(got);
  }
}

}  // namespace

// Looks for a line in the buffer first and reads more only when it holds none, so several lines
// that came in one read are given one per call. With a cap of 5 and the stream "ab\ncdef", the
// read brings "ab\ncd"; the calls give "ab", then "cd", then none. A CR before the line feed stays
// in the line. An empty line comes as an empty string, distinct from none.
Result<std::optional<std::string>> LoopbackConnection::read_line() {
  for (;;) {
    if (std::size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    // Has to come after the search above, or full lines still in the buffer would be joined into
    // one last line.
    if (ended_ || bytes_left_ == 0) {
      ended_ = true;
      if (buffered_.empty()) return std::nullopt;
      return std::exchange(buffered_, std::string());
    }
    const std::size_t got = VELMORIN_TRY(receive_some(fd_, buffered_, bytes_left_, deadline_));
    bytes_left_ -= got;
    if (got == 0) ended_ = true;
  }
}

Status LoopbackConnection::write(std::string_view data) {
  return write_all(fd_, data, deadline_);
}

Status LoopbackConnection::write_last(std::string_view data, std::chrono::milliseconds limit) {
  // Counts from now and leaves deadline_ as it was, so later reads and plain writes keep the old
  // limit.
  return write_all(fd_, data, Clock::now() + limit);
}

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      deadline_(other.deadline_),
      bytes_left_(other.bytes_left_),
      buffered_(std::move(other.buffered_)),
      ended_(other.ended_) {}

LoopbackConnection::~LoopbackConnection() {
  if (fd_ >= 0) ::close(fd_);
}

Result<LoopbackListener> LoopbackListener::open(std::uint16_t port, LoopbackLimits limits,
                                                LoopbackAddresses addresses) {
  // With port 0 the system picks a port for 127.0.0.1 that may be taken on ::1: a few more picks.
  const int attempts = port == 0 && addresses == LoopbackAddresses::Both ? 16 : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    sockaddr_in address = loopback_address(port);
    Socket v4(listening_socket(AF_INET, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    if (v4.get() < 0) return system_failure(fmt::format("cannot listen on 127.0.0.1:{}", port));
    socklen_t length = sizeof address;
    // Overwrites `address` with the one really bound, which is how the port picked for port 0
    // becomes known.
    if (::getsockname(v4.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return system_failure("cannot read the listening port");
    const std::uint16_t bound = ntohs(address.sin_port);
    if (addresses == LoopbackAddresses::Ipv4) return LoopbackListener(v4.release(), -1, bound, limits);
    sockaddr_in6 address6 = loopback_address6(bound);
    Socket v6(listening_socket(AF_INET6, reinterpret_cast<const sockaddr*>(&address6), sizeof address6));
    if (v6.get() >= 0) return LoopbackListener(v4.release(), v6.release(), bound, limits);
    // Without an IPv6 loopback nobody can listen there, and "localhost" cannot lead there either.
    if (errno == EADDRNOTAVAIL || errno == EAFNOSUPPORT)
      return LoopbackListener(v4.release(), -1, bound, limits);
    // A fixed port has no second try. With port 0 the round ends here, both guards close their
    // sockets, and the next round asks for a new port.
    if (port != 0) return system_failure(fmt::format("cannot listen on [::1]:{}", port));
  }
  return fail("no port was free on both 127.0.0.1 and ::1", ErrorKind::Transport);
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      fd6_(std::exchange(other.fd6_, -1)),
      port_(other.port_),
      limits_(other.limits_) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  if (this != &other) {
    // Frees the sockets held so far before their numbers are overwritten; the self-assignment
    // check keeps this from closing the very ones to be kept.
    close_sockets();
    fd_ = std::exchange(other.fd_, -1);
    fd6_ = std::exchange(other.fd6_, -1);
    port_ = other.port_;
    limits_ = other.limits_;
  }
  return *this;
}

LoopbackListener::~LoopbackListener() {
  close_sockets();
}

// Leaves the closed numbers in the fields, so a caller must overwrite them at once or be the
// destructor; a second call would close them again.
void LoopbackListener::close_sockets() {
  if (fd_ >= 0) ::close(fd_);
  if (fd6_ >= 0) ::close(fd6_);
}

Result<int> LoopbackListener::accept_within(std::chrono::milliseconds wait) {
  std::array<pollfd, 2> entries{pollfd{fd_, POLLIN, 0}, pollfd{fd6_, POLLIN, 0}};  // poll skips -1
  if (!VELMORIN_TRY(wait_for_any(entries, Clock::now() + wait))) return -1;
  const int ready = (entries[0].revents & POLLIN) ? fd_ : fd6_;
  // The flags are given again because on Linux an accepted socket does not inherit them from the
  // listening one.
  const int connection = ::accept4(ready, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (connection < 0) {
    // The peer gave up between the wake-up and the accept: nothing came after all.
    if (errno == EAGAIN || errno == ECONNABORTED || errno == EINTR) return -1;
    return system_failure("cannot accept a loopback connection");
  }
  return connection;
}

Result<bool> LoopbackListener::serve_one(std::chrono::milliseconds wait, const LoopbackLineHandler& handle) {
  Socket connection(VELMORIN_TRY(accept_within(wait)));
  if (connection.get() < 0) return false;
  // The clock starts once the connection is there, so time spent waiting for it is not charged to
  // it.
  auto deadline = Clock::now() + limits_.per_connection;
  auto line = VELMORIN_TRY(read_line(connection.get(), limits_.max_line_bytes, deadline));
  // The handler's own running time counts against the same deadline: one that uses up what is left
  // makes the write fail.
  VELMORIN_TRY(write_all(connection.get(), handle(line), deadline));
  return true;
}

Result<std::optional<LoopbackConnection>> LoopbackListener::accept_connection(
    std::chrono::milliseconds wait) {
  const int connection = VELMORIN_TRY(accept_within(wait));
  if (connection < 0) return std::nullopt;
  // The new object owns the descriptor from here on and closes it.
  return LoopbackConnection(connection, Clock::now() + limits_.per_connection, limits_.max_connection_bytes);
}

Result<LoopbackConnection> connect_loopback_connection(std::uint16_t port,
                                                       std::chrono::milliseconds connect_limit,
                                                       std::chrono::milliseconds exchange_limit,
                                                       std::size_t max_bytes) {
  // Two separate deadlines: time saved while connecting is not added to the exchange.
  const int fd = VELMORIN_TRY(connect_loopback(port, Clock::now() + connect_limit));
  return LoopbackConnection(fd, Clock::now() + exchange_limit, max_bytes);
}

Result<std::string> exchange_loopback_request(std::uint16_t port, std::string_view request,
                                              std::chrono::milliseconds connect_limit,
                                              std::chrono::milliseconds exchange_limit) {
  LoopbackConnection connection =
      VELMORIN_TRY(connect_loopback_connection(port, connect_limit, exchange_limit));
  VELMORIN_TRY(connection.write(request));
  auto line = VELMORIN_TRY(connection.read_line());
  // A peer that closes without a byte gives an empty string, the same as an empty first line.
  return line.value_or(std::string());
}

Result<std::string> send_loopback_line(std::uint16_t port, std::string_view line,
                                       std::chrono::milliseconds limit) {
  // One deadline covers connecting, sending and the whole reply.
  auto deadline = Clock::now() + limit;
  Socket fd(VELMORIN_TRY(connect_loopback(port, deadline)));
  VELMORIN_TRY(write_all(fd.get(), std::string(line) + "\n", deadline));
  std::string reply;
  char buffer[1024];
  for (;;) {
    if (!VELMORIN_TRY(wait_for(fd.get(), POLLIN, deadline)))
      return fail("operation timed out waiting for the reply", ErrorKind::Transport);
    ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return system_failure("reading the reply");
    }
    // The listener's close marks the end of the reply, so a peer that keeps the connection open
    // runs into the deadline, and what had arrived is not returned.
    if (got == 0) return reply;
    reply.append(buffer, std::size_t(got));
  }
}

}  // namespace velmorin
