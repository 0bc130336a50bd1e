#pragma once
// One listening socket on 127.0.0.1 that takes a connection at a time, reads
// one line from it and writes one reply: enough for handing an address to the
// running browser and for catching the sign-in redirect. Nothing off the
// machine can reach it, and no connection may hold it longer than its limit.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorin {

struct LoopbackLimits {
  // The whole life of one connection: reading its line and writing the reply.
  std::chrono::milliseconds per_connection{5000};
  // A longer line is refused before it ends.
  std::size_t max_line_bytes = 8192;
};

// Given the line without its line end (and without a CR before it); gives the reply to write back.
using LoopbackLineHandler = std::function<std::string(std::string_view line)>;

class LoopbackListener {
 public:
  // Listens on 127.0.0.1 at `port`; 0 takes any free port. A port in use is an error.
  static Result<LoopbackListener> open(std::uint16_t port = 0, LoopbackLimits limits = {});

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

 private:
  LoopbackListener(int fd, std::uint16_t port, LoopbackLimits limits)
      : fd_(fd), port_(port), limits_(limits) {}

  int fd_ = -1;
  std::uint16_t port_ = 0;
  LoopbackLimits limits_;
};

// The other end: connects to 127.0.0.1:`port`, sends `line` and a line feed,
// and gives everything the listener writes back before it closes, all within `limit`.
Result<std::string> send_loopback_line(std::uint16_t port, std::string_view line,
                                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

}  // namespace velmorin
