#pragma once
// An https site on a loopback address for tests: a TLS front that holds this
// run's certificate and hands each decrypted request to a LoopbackHttpServer
// behind it, whose answers and request record the test uses as usual. The
// certificate is made per run with the openssl tool and names the loopback
// addresses it serves; a test tells the engine to trust it for those hosts.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support/loopback_http_server.h"

namespace velmorin {

// A self-signed certificate and its key, PEM files in `folder`, valid for
// these IPv4 addresses; false when the openssl tool failed.
struct TestCertificate {
  std::filesystem::path certificate;
  std::filesystem::path key;
};
bool make_test_certificate(const std::filesystem::path& folder, const std::vector<std::string>& addresses,
                           TestCertificate* made);
// The same, but expired: it ended a day before it began.
bool make_expired_test_certificate(const std::filesystem::path& folder,
                                   const std::vector<std::string>& addresses, TestCertificate* made);

class LoopbackHttpsServer {
 public:
  // Listens on `listen_address` (of 127.0.0.0/8) with the certificate;
  // aborts when the certificate cannot be loaded.
  LoopbackHttpsServer(const TestCertificate& certificate, const std::string& listen_address = "127.0.0.1");
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  // "https://<address>:<port>" + path.
  std::string url(const std::string& path) const;
  // "https://<address>:<port>".
  std::string origin() const { return url(""); }
  const std::string& address() const { return pages_.address(); }
  // The answers and the record of requests, by path and target as there.
  LoopbackHttpServer& pages() { return pages_; }

 private:
  void serve();
  void relay(int connection);

  LoopbackHttpServer pages_;
  void* context_ = nullptr;  // SSL_CTX, kept out of this header
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::set<int> open_;  // connections being relayed, shut down when the server stops
  std::vector<std::thread> connections_;
  std::thread thread_;
};

}  // namespace velmorin
