#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed answers per path
// (404 otherwise), a record of every request target with the time it arrived,
// answers that can be held back per path (a delay) or all at once (a gate the
// test closes and opens). Each connection is answered on its own thread, so a
// held answer holds nothing else.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velmorin {

class LoopbackHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers{};
    // Held this long before it is sent (to keep a navigation in flight).
    std::chrono::milliseconds delay{0};
    // While held, the head goes out a line at a time, never ended until the
    // delay is over: the engine gives up on a connection silent for a minute,
    // and a load held longer must stay in flight without any response.
    bool trickle_head = false;
    // Sent after the body, only once release_tails was called (to keep a
    // download in flight); the length the head announces counts it.
    std::string held_tail{};
  };

  // Listens on a loopback address of 127.0.0.0/8; servers on different
  // addresses stand for different sites.
  explicit LoopbackHttpServer(const std::string& listen_address = "127.0.0.1");
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  const std::string& address() const { return address_; }
  // "http://<host>:<port>" + path (the host defaults to the server's address);
  // another name of that address reaches the same server.
  std::string url(const std::string& path, const std::string& host = {}) const;

  // The answer for a path; the query of a request does not take part in the match.
  void set_answer(const std::string& path, Answer answer);

  // What a request brought: its method, header lines as sent (names
  // lower-cased) and body.
  struct Received {
    std::string target;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The value of the first header of this name (lower case); empty when there is none.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
  };
  // Every request for the target, in the order they arrived.
  std::vector<Received> received_requests(const std::string& target) const;

  // Request targets (path and query) in the order they arrived.
  std::vector<std::string> requests() const;
  int request_count(const std::string& target) const;
  bool received(const std::string& target) const;
  // When the first request for the target arrived.
  std::optional<std::chrono::steady_clock::time_point> first_request(const std::string& target) const;

  // Holds every answer until open_gate; requests are still recorded while held.
  void close_gate();
  void open_gate();
  // Sends the tails that answers hold back, now and from now on.
  void release_tails();
  // Waits until a request for the target has arrived, at most `limit`.
  bool wait_for_request(const std::string& target, std::chrono::seconds limit = std::chrono::seconds(10));

 private:
  struct Request {
    Received received;
    std::chrono::steady_clock::time_point when;
  };

  void serve();
  void answer(int connection);
  // Sends the status line and then a header line every second until the
  // answer's delay is over; false once the client has gone.
  bool trickle_while_held(int connection, const Answer& reply);

  std::string address_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Answer> answers_;
  std::vector<Request> requests_;
  bool gate_closed_ = false;
  bool tails_released_ = false;
  std::vector<std::thread> connections_;  // only the serving thread adds to it
  std::thread thread_;
};

}  // namespace velmorin
