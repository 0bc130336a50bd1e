#pragma once
// The socket work every loopback test server does: listening on a port the
// system picks, accepting connections until it stops, and reading one HTTP
// request head.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace velmorin {

struct ListeningSocket {
  int fd = -1;
  int port = 0;
};

// Listens on `address` (an IPv4 loopback address) at a port the system
// picks; a test server that cannot listen stops the test program.
ListeningSocket listen_on_loopback(const std::string& address);

// Accepts connections on `listener` until `stopping` is set (looked at every
// 50 ms) and hands each to `on_connection`, on the calling thread.
void accept_until_stopped(int listener, const std::atomic<bool>& stopping,
                          const std::function<void(int connection)>& on_connection);

// The request head and whatever followed it in the same reads, at most about
// `limit` bytes; empty when none came within five seconds or `stopping` was set.
std::string read_request_head(int socket, const std::atomic<bool>& stopping, std::size_t limit);

// The body of `length` bytes, of which `body` came with the head; cut short
// when the peer stops sending for five seconds or `stopping` is set.
std::string read_request_body(int socket, const std::atomic<bool>& stopping, std::string body,
                              std::size_t length);

}  // namespace velmorin
