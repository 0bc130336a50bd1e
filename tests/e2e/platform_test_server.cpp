/*
 * Answers HTTP requests on loopback from a table of routes and logs the target of each request it
 * can parse. The constructor binds and starts the accept loop, which hands connections to
 * answer(). That looks up the route and writes one response before closing. Routes and the log are
 * shared between the test's thread and the connection threads under one mutex, so routes can be
 * added or replaced while the server runs.
 */
#include "platform_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace velmorin {

PlatformTestServer::PlatformTestServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) std::abort();
  const int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so servers running at the same time don't collide;
  // getsockname below reads back the choice.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  if (::listen(listener_, 64) != 0) std::abort();
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, since serve() polls the listener at once.
  thread_ = std::thread([this] { serve(); });
}

PlatformTestServer::~PlatformTestServer() {
  stopping_ = true;
  // Joined before the close, so the loop never polls a closed descriptor.
  thread_.join();
  ::close(listener_);
}

std::string PlatformTestServer::url(const std::string& path, const std::string& host) const {
  return "http://" + host + ":" + std::to_string(port_) + path;
}

void PlatformTestServer::route(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

std::vector<std::string> PlatformTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool PlatformTestServer::received(const std::string& target) const {
  std::lock_guard lock(mutex_);
  // Compares the whole target, query included: after a request for /a?x=1, "/a" is not found.
  return std::find(requests_.begin(), requests_.end(), target) != requests_.end();
}

void PlatformTestServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms timeout bounds how long the loop takes to notice stopping_.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Each connection on its own thread, so a held-back answer delays nothing else.
    std::thread([this, connection] { answer(connection); }).detach();
  }
}

void PlatformTestServer::answer(int connection) {
  // A client that goes silent for five seconds ends the read loop.
  timeval limit{5, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  const auto first_space = head.find(' ');
  const auto second_space = head.find(' ', first_space + 1);
  if (first_space == std::string::npos || second_space == std::string::npos) {
    ::close(connection);
    return;
  }
  // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, giving the target "/a?x=1" and the path
  // "/a".
  const std::string target = head.substr(first_space + 1, second_space - first_space - 1);
  const std::string path = target.substr(0, target.find('?'));
  Route route;
  bool found = false;
  {
    std::lock_guard lock(mutex_);
    // Logged before the delay, so a test can see a request whose answer is still held back.
    requests_.push_back(target);
    if (const auto it = routes_.find(path); it != routes_.end()) {
      // Copied, so the sleep and the sending need no lock.
      route = it->second;
      found = true;
    }
  }
  if (route.delay.count() > 0) std::this_thread::sleep_for(route.delay);
  std::string response = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
  // Set before Content-Length is computed from the body.
  if (!found) route.body = "not found";
  response += "Content-Type: " + route.content_type + "\r\n";
  response += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
  for (const auto& [name, value] : route.headers) response += name + ": " + value + "\r\n";
  response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  response += route.body;
  std::size_t sent = 0;
  while (sent < response.size()) {
    // send may take only part of the response; MSG_NOSIGNAL turns a vanished client into an error
    // instead of a SIGPIPE.
    const ssize_t wrote = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) break;
    sent += static_cast<std::size_t>(wrote);
  }
  ::close(connection);
}

}  // namespace velmorin
