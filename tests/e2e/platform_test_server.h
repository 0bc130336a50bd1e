#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the platform's end-to-end test. It
// serves fixed routes, remembers every request target it received, and can
// hold a response back for a while (to keep a navigation in flight).

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmorin {

class PlatformTestServer {
 public:
  struct Route {
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};
  };

  PlatformTestServer();
  ~PlatformTestServer();
  PlatformTestServer(const PlatformTestServer&) = delete;
  PlatformTestServer& operator=(const PlatformTestServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path, or another loopback name for the same server.
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;

  void route(const std::string& path, Route route);
  // Request targets (path and query) in the order they arrived.
  std::vector<std::string> requests() const;
  bool received(const std::string& target) const;

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace velmorin
