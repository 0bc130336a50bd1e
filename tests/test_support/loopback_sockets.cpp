/*
 * Waits in short poll slices, so a server thread notices its stop flag without being woken. The
 * accept loop takes a listener such as the one opened here and passes each new socket to its
 * callback; the request readers work on a connected socket, head first, and body bytes that came
 * with the head are handed on as the start of the body. No descriptor is closed here once opened
 * or accepted: that is left to the caller.
 */
#include "test_support/loopback_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace velmorin {

ListeningSocket listen_on_loopback(const std::string& address) {
  ListeningSocket listening;
  listening.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listening.fd < 0) std::abort();
  const int one = 1;
  ::setsockopt(listening.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Zeroed, so the port stays 0 and bind picks a free one; getsockname below reads it back.
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address.c_str(), &bound.sin_addr) != 1) std::abort();
  if (::bind(listening.fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) std::abort();
  if (::listen(listening.fd, 64) != 0) std::abort();
  socklen_t length = sizeof bound;
  ::getsockname(listening.fd, reinterpret_cast<sockaddr*>(&bound), &length);
  listening.port = ntohs(bound.sin_port);
  return listening;
}

void accept_until_stopped(int listener, const std::atomic<bool>& stopping,
                          const std::function<void(int connection)>& on_connection) {
  while (!stopping) {
    pollfd waiting{listener, POLLIN, 0};
    // A timeout (0) and an error (-1) both lead back to the stop check.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) on_connection(connection);
  }
}

std::string read_request_head(int socket, const std::atomic<bool>& stopping, std::size_t limit) {
  std::string head;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Searches the whole head, so a blank line split between two reads is still found. The size is
  // checked before a read: with a limit of 8192, 8191 bytes can grow to 12287.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < limit) {
    if (stopping || std::chrono::steady_clock::now() >= deadline) return {};
    pollfd readable{socket, POLLIN, 0};
    const int ready = ::poll(&readable, 1, 100);
    if (ready < 0) return {};
    if (ready == 0) continue;
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return {};
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return head;
}

std::string read_request_body(int socket, const std::atomic<bool>& stopping, std::string body,
                              std::size_t length) {
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (body.size() < length) {
    if (stopping || std::chrono::steady_clock::now() >= deadline) break;
    pollfd readable{socket, POLLIN, 0};
    const int ready = ::poll(&readable, 1, 100);
    if (ready < 0) break;
    if (ready == 0) continue;
    // Never reads past the body: with 1000 of 5000 bytes held, it asks for 4000.
    const ssize_t got = ::recv(socket, buffer, std::min(sizeof buffer, length - body.size()), 0);
    if (got <= 0) break;
    body.append(buffer, static_cast<std::size_t>(got));
  }
  return body;
}

}  // namespace velmorin
