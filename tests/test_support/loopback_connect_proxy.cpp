/*
 * Accepts connections on a loopback port and gives each one a thread that reads a request head,
 * connects to the loopback port named there and copies bytes between the two sockets until one
 * side ends. The connection threads share the list of requested tunnels, guarded by mutex_, and
 * the stopping_ flag, which the accepting and copying loops are given so that the destructor can
 * join every thread.
 */
#include "test_support/loopback_connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "test_support/loopback_sockets.h"

namespace velmorin {
namespace {

// One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
// an error return instead of a SIGPIPE that would end the test process. A size of 0 succeeds
// without sending.
bool send_all(int socket, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::send(socket, data, size, MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// The port of "CONNECT host:port HTTP/1.1"; none for any other request.
std::optional<int> connect_port(const std::string& head, std::string* authority) {
  constexpr std::string_view kMethod = "CONNECT ";
  if (!head.starts_with(kMethod)) return std::nullopt;
  const std::size_t end = head.find(' ', kMethod.size());
  if (end == std::string::npos) return std::nullopt;
  *authority = head.substr(kMethod.size(), end - kMethod.size());
  // The last colon separates the port, so "[::1]:443" still yields 443.
  const std::size_t colon = authority->rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  int port = 0;
  const char* first = authority->data() + colon + 1;
  const char* last = authority->data() + authority->size();
  auto [stop, error] = std::from_chars(first, last, port);
  // from_chars stops at the first character that is no digit, so "443x" fails on stop != last. An
  // empty port fails on error, and "70000" parses but is out of range.
  if (error != std::errc() || stop != last || port <= 0 || port > 65535) return std::nullopt;
  return port;
}

// The tunnel never leaves the machine: an address outside 127.0.0.0/8, or a
// name, goes to 127.0.0.1.
int connect_loopback(const std::string& authority, int port) {
  const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (upstream < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const std::string host = authority.substr(0, authority.rfind(':'));
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
      (ntohl(address.sin_addr.s_addr) >> 24) != 127)
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(upstream);
    return -1;
  }
  return upstream;
}

// Copies bytes both ways until one side closes or the proxy stops.
void relay(int a, int b, const std::atomic<bool>& stopping) {
  char buffer[16384];
  while (!stopping) {
    pollfd sides[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    // The 200 ms timeout lets an idle tunnel notice stopping_.
    const int ready = ::poll(sides, 2, 200);
    if (ready < 0) return;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR lead to recv as well, which then reports the end; skipping them would
      // make poll return at once again and again.
      if (!(sides[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::recv(sides[i].fd, buffer, sizeof buffer, 0);
      if (got <= 0 || !send_all(sides[1 - i].fd, buffer, static_cast<std::size_t>(got))) return;
    }
  }
}

}  // namespace

LoopbackConnectProxy::LoopbackConnectProxy() {
  const ListeningSocket listening = listen_on_loopback("127.0.0.1");
  listener_ = listening.fd;
  port_ = listening.port;
  thread_ = std::thread([this] { serve(); });
}

LoopbackConnectProxy::~LoopbackConnectProxy() {
  // The serving thread is joined first because it adds to connections_; after that the loop walks
  // a list that no longer changes.
  stopping_ = true;
  thread_.join();
  for (std::thread& connection : connections_) connection.join();
  ::close(listener_);
}

std::string LoopbackConnectProxy::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> LoopbackConnectProxy::tunnels() const {
  std::lock_guard lock(mutex_);
  return tunnels_;
}

void LoopbackConnectProxy::serve() {
  accept_until_stopped(listener_, stopping_,
                       [this](int client) { connections_.emplace_back([this, client] { tunnel(client); }); });
}

void LoopbackConnectProxy::tunnel(int client) {
  const std::string head = read_request_head(client, stopping_, 16384);
  std::string authority;
  const auto port = connect_port(head, &authority);
  if (!port) {
    if (!head.empty()) {
      constexpr std::string_view kRefused = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";
      send_all(client, kRefused.data(), kRefused.size());
    }
    ::close(client);
    return;
  }
  {
    // Recorded before connecting, so a tunnel answered with 502 is listed too, and the lock is not
    // held during the connect.
    std::lock_guard lock(mutex_);
    tunnels_.push_back(authority);
  }
  const int upstream = connect_loopback(authority, *port);
  if (upstream < 0) {
    constexpr std::string_view kUnreachable = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    send_all(client, kUnreachable.data(), kUnreachable.size());
    ::close(client);
    return;
  }
  constexpr std::string_view kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";
  // A client that sent its first bytes right behind the head gets them through too.
  const std::string early = head.substr(head.find("\r\n\r\n") + 4);
  // The 200 must reach the client before any upstream byte does, so relay starts last.
  if (send_all(client, kEstablished.data(), kEstablished.size()) &&
      send_all(upstream, early.data(), early.size()))
    relay(client, upstream, stopping_);
  ::close(upstream);
  ::close(client);
}

}  // namespace velmorin
