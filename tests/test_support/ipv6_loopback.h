#pragma once
// Another program listening on [::1] alone, as a client of "localhost" might
// find first: tests of the loopback listeners hold ports this way.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace velmorin {

// A listening socket on [::1]:port (0: any port), or -1 where it cannot be held.
inline int listen_on_ipv6_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  // As listeners do (ours too): connections on [::1] that ended moments ago
  // (the engine reaching a listener through "localhost") keep their port in
  // TIME_WAIT for a minute, which refuses a bind without it. The listening
  // socket still keeps every other listener off the port.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  address.sin6_addr = in6addr_loopback;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace velmorin
