#pragma once
// The socket work every loopback test server does: listening on a port the
// system picks, and reading one HTTP request head.

#include <atomic>
#include <cstddef>
#include <string>

namespace velmorin {

struct ListeningSocket {
  int fd = -1;
  int port = 0;
};

// Listens on `address` (an IPv4 loopback address) at a port the system
// picks; a test server that cannot listen stops the test program.
ListeningSocket listen_on_loopback(const std::string& address);

// The request head and whatever followed it in the same reads, at most about
// `limit` bytes; empty when none came within five seconds or `stopping` was set.
std::string read_request_head(int socket, const std::atomic<bool>& stopping, std::size_t limit);

}  // namespace velmorin
