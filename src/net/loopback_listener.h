#pragma once
// A listening socket on 127.0.0.1 (and ::1 when asked) that takes a
// connection at a time, reads one line from it and writes one reply: enough
// for handing an address to the running browser and for catching the sign-in
// redirect. Nothing off the
// machine can reach it, and no connection may hold it longer than its limit.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorin {

struct LoopbackLimits {
  // The whole life of one connection: reading its line and writing the reply.
  std::chrono::milliseconds per_connection{5000};
  // A longer line is refused before it ends.
  std::size_t max_line_bytes = 8192;
  // For accepted connections: bytes read over the whole connection; what
  // lies beyond reads as the end of the stream.
  std::size_t max_connection_bytes = 65536;
};

// One connection, read line by line; closed when destroyed. Every read and
// write shares the connection's one deadline, so a peer that trickles bytes
// cannot stretch it.
class LoopbackConnection {
 public:
  // Takes over `fd` (non-blocking), to read and write until the deadline,
  // reading at most `max_bytes`.
  LoopbackConnection(int fd, std::chrono::steady_clock::time_point deadline, std::size_t max_bytes)
      : fd_(fd), deadline_(deadline), bytes_left_(max_bytes) {}
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&&) = delete;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  // The next line without its line feed; a last line that the end of the
  // stream (or the byte cap) cuts off comes as it is. None once nothing is
  // left. Fails when the deadline passes or the socket fails.
  Result<std::optional<std::string>> read_line();
  Status write(std::string_view data);
  // The connection's last words, written within `limit` from now even when
  // its deadline has passed: a peer that sent too little in time still hears
  // the answer to it.
  Status write_last(std::string_view data, std::chrono::milliseconds limit);

 private:
  int fd_;
  std::chrono::steady_clock::time_point deadline_;
  std::size_t bytes_left_;
  std::string buffered_;
  bool ended_ = false;
};

// Given the line without its line end (and without a CR before it); gives the reply to write back.
using LoopbackLineHandler = std::function<std::string(std::string_view line)>;

// Where a listener listens. A client that names "localhost" may try ::1
// first: a listener it reaches that way must hold the port there too, or
// another local program could.
enum class LoopbackAddresses {
  Ipv4,  // 127.0.0.1 only
  Both,  // 127.0.0.1 and ::1 on the same port (127.0.0.1 alone where the system has no ::1)
};

class LoopbackListener {
 public:
  // Listens at `port`; 0 takes any port free on every address asked for. A
  // port in use on any of them is an error.
  static Result<LoopbackListener> open(std::uint16_t port = 0, LoopbackLimits limits = {},
                                       LoopbackAddresses addresses = LoopbackAddresses::Ipv4);

  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  std::uint16_t port() const { return port_; }

  // Waits up to `wait` for a connection; then reads its line, writes the
  // handler's reply and closes it. False when no connection came. A connection
  // that sends no full line within its limits is closed and gives an error
  // (the handler is not called); the listener stays usable.
  Result<bool> serve_one(std::chrono::milliseconds wait, const LoopbackLineHandler& handle);

  // Waits up to `wait` for a connection; none when none came. Its deadline
  // and byte cap are the listener's limits, counted from now; it may be
  // served on another thread.
  Result<std::optional<LoopbackConnection>> accept_connection(std::chrono::milliseconds wait);

 private:
  LoopbackListener(int fd, int fd6, std::uint16_t port, LoopbackLimits limits)
      : fd_(fd), fd6_(fd6), port_(port), limits_(limits) {}
  void close_sockets();
  // The connection that came first on either address within `wait`; -1 when none came.
  Result<int> accept_within(std::chrono::milliseconds wait);

  int fd_ = -1;
  int fd6_ = -1;  // ::1, when held
  std::uint16_t port_ = 0;
  LoopbackLimits limits_;
};

// The other end of a conversation of several lines: connects to
// 127.0.0.1:`port` within `connect_limit`; every read and write then shares
// one deadline, `exchange_limit` after connecting, and at most `max_bytes` are read.
Result<LoopbackConnection> connect_loopback_connection(std::uint16_t port,
                                                       std::chrono::milliseconds connect_limit,
                                                       std::chrono::milliseconds exchange_limit,
                                                       std::size_t max_bytes = 8192);

// The other end: connects to 127.0.0.1:`port`, sends `line` and a line feed,
// and gives everything the listener writes back before it closes, all within `limit`.
// A request of several lines: connects within `connect_limit`, sends `request`
// as it is, and gives the first line of the reply (without its line feed; up
// to the end of the stream when none comes), all within `exchange_limit` after
// connecting.
Result<std::string> exchange_loopback_request(std::uint16_t port, std::string_view request,
                                              std::chrono::milliseconds connect_limit,
                                              std::chrono::milliseconds exchange_limit);

Result<std::string> send_loopback_line(std::uint16_t port, std::string_view line,
                                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

}  // namespace velmorin
