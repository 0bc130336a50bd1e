#pragma once
// An HTTPS proxy on 127.0.0.1 for tests: it answers CONNECT by tunnelling to
// the port asked for on the loopback address asked for, or on 127.0.0.1 for a
// host name, so a loopback peer serves made-up host names over TLS while the
// client still checks the certificate against the name it asked for. Only
// CONNECT is served; anything else gets 405.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmorin {

class LoopbackConnectProxy {
 public:
  LoopbackConnectProxy();
  ~LoopbackConnectProxy();
  LoopbackConnectProxy(const LoopbackConnectProxy&) = delete;
  LoopbackConnectProxy& operator=(const LoopbackConnectProxy&) = delete;

  // "http://127.0.0.1:<port>", as a proxy setting takes it.
  std::string url() const;
  // The "host:port" of every tunnel asked for, oldest first.
  std::vector<std::string> tunnels() const;

 private:
  void serve();
  void tunnel(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> tunnels_;
  std::vector<std::thread> connections_;  // only the serving thread adds to it
  std::thread thread_;
};

}  // namespace velmorin
