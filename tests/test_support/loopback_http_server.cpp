/*
 * Answers HTTP requests on a loopback port, one request per connection and one thread per
 * connection. Each request is read whole, recorded, held while the gate is closed, matched to an
 * answer by path, delayed if that answer says so, and sent, with a held tail following later.
 * mutex_ guards the records, the answers and the gate and tail flags; changed_ is the one
 * condition variable for new requests, the gate, the tails and stopping, so each waiter checks its
 * own condition.
 */
#include "test_support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "test_support/loopback_sockets.h"

namespace velmorin {
namespace {

// Other codes get a placeholder reason, so 503 gives "HTTP/1.1 503 Status"; clients go by the
// number.
std::string status_line(int status) {
  switch (status) {
    case 200:
      return "HTTP/1.1 200 OK\r\n";
    case 404:
      return "HTTP/1.1 404 Not Found\r\n";
    default:
      return "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  }
}

bool send_all(int connection, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t wrote = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

LoopbackHttpServer::Received parse_request_head(const std::string& head) {
  LoopbackHttpServer::Received received;
  const auto line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  const auto second_space = request_line.find(' ', first_space + 1);
  received.method = request_line.substr(0, first_space);
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
  // 4: "/a?b=1".
  received.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  std::size_t at = line_end + 2;
  while (at < head.size()) {
    const auto end = head.find("\r\n", at);
    // An empty line (end == at) closes the headers, so body bytes read along with the head are not
    // taken for header lines.
    if (end == std::string::npos || end == at) break;
    const std::string line = head.substr(at, end - at);
    at = end + 2;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    // header() and has_header() compare names exactly, so lower-casing here is what makes
    // "Content-Length" findable. The cast to unsigned char is needed because tolower is undefined
    // for negative values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    received.headers.emplace_back(std::move(name), std::move(value));
  }
  return received;
}

std::size_t content_length(const LoopbackHttpServer::Received& received) {
  const std::string value = received.header("content-length");
  // strtoul gives 0 when the value does not start with a number, which then counts as no body.
  return value.empty() ? 0 : static_cast<std::size_t>(std::strtoul(value.c_str(), nullptr, 10));
}

}  // namespace

std::string LoopbackHttpServer::Received::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return {};
}

// Tells a header sent with an empty value from one not sent, which header() cannot.
bool LoopbackHttpServer::Received::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
}

std::vector<LoopbackHttpServer::Received> LoopbackHttpServer::received_requests(const std::string& target) const {
  std::lock_guard lock(mutex_);
  std::vector<Received> found;
  for (const Request& request : requests_)
    if (request.received.target == target) found.push_back(request.received);
  return found;
}

LoopbackHttpServer::LoopbackHttpServer(const std::string& listen_address) : address_(listen_address) {
  const ListeningSocket listening = listen_on_loopback(address_);
  listener_ = listening.fd;
  port_ = listening.port;
  // Started last, since serve() reads listener_.
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    // The gate is opened as well because the wait on it in answer() does not look at stopping_.
    // Both are set under the mutex, or a thread that had just checked its condition but was not
    // yet asleep would miss the notification and the join would hang.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    gate_closed_ = false;
  }
  changed_.notify_all();
  thread_.join();
  for (std::thread& connection : connections_) connection.join();
  ::close(listener_);
}

std::string LoopbackHttpServer::url(const std::string& path, const std::string& host) const {
  return "http://" + (host.empty() ? address_ : host) + ":" + std::to_string(port_) + path;
}

void LoopbackHttpServer::set_answer(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

std::vector<std::string> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> targets;
  for (const Request& request : requests_) targets.push_back(request.received.target);
  return targets;
}

// Compares the whole target: a request for "/a?x=1" does not count for "/a", although both get the
// answer set for "/a".
int LoopbackHttpServer::request_count(const std::string& target) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                        [&](const Request& request) { return request.received.target == target; }));
}

bool LoopbackHttpServer::received(const std::string& target) const {
  return request_count(target) > 0;
}

std::optional<std::chrono::steady_clock::time_point> LoopbackHttpServer::first_request(
    const std::string& target) const {
  std::lock_guard lock(mutex_);
  for (const Request& request : requests_)
    if (request.received.target == target) return request.when;
  return std::nullopt;
}

void LoopbackHttpServer::close_gate() {
  std::lock_guard lock(mutex_);
  // Nobody waits for the gate to close, so there is no notification. A request already past the
  // gate is not held again.
  gate_closed_ = true;
}

void LoopbackHttpServer::open_gate() {
  {
    std::lock_guard lock(mutex_);
    gate_closed_ = false;
  }
  // Waiters with different conditions share changed_, so waking just one could pick a thread that
  // goes back to sleep.
  changed_.notify_all();
}

void LoopbackHttpServer::release_tails() {
  {
    std::lock_guard lock(mutex_);
    tails_released_ = true;
  }
  changed_.notify_all();
}

bool LoopbackHttpServer::wait_for_request(const std::string& target, std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  // The condition is checked before waiting, so a request that arrived earlier returns true at
  // once.
  return changed_.wait_for(lock, limit, [&] {
    return std::any_of(requests_.begin(), requests_.end(),
                       [&](const Request& request) { return request.received.target == target; });
  });
}

void LoopbackHttpServer::serve() {
  accept_until_stopped(listener_, stopping_, [this](int connection) {
    connections_.emplace_back([this, connection] {
      answer(connection);
      ::close(connection);
    });
  });
}

bool LoopbackHttpServer::trickle_while_held(int connection, const Answer& reply) {
  using namespace std::chrono_literals;
  if (!send_all(connection, status_line(reply.status))) return false;
  // With a delay of 2500 ms the waits are about 1 s, 1 s and 0.5 s, with a header line after each.
  const auto until = std::chrono::steady_clock::now() + reply.delay;
  while (std::chrono::steady_clock::now() < until) {
    {
      // The lock ends with this block, so a slow client cannot hold up the other threads while a
      // line is sent.
      std::unique_lock lock(mutex_);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      // Stopping returns true, not false, so answer() goes on to finish the response at once.
      if (changed_.wait_for(lock, std::min<std::chrono::milliseconds>(left, 1s), [&] { return stopping_.load(); }))
        return true;
    }
    // The client has gone once a line cannot be sent.
    if (!send_all(connection, "X-Held: 1\r\n")) return false;
  }
  return true;
}

void LoopbackHttpServer::answer(int connection) {
  std::string head = read_request_head(connection, stopping_, 65536);
  const auto first_space = head.find(' ');
  const auto second_space = head.find(' ', first_space + 1);
  // When no space is found, first_space + 1 wraps to 0, so the second search is harmless and this
  // check catches it. Such a connection is closed without being recorded.
  if (first_space == std::string::npos || second_space == std::string::npos) return;
  Received received = parse_request_head(head);
  const auto head_end = head.find("\r\n\r\n");
  // Reading the head may already have taken in part of the body; those bytes are passed on as its
  // start.
  received.body = read_request_body(connection, stopping_,
                                    head_end == std::string::npos ? std::string() : head.substr(head_end + 4),
                                    content_length(received));
  const std::string target = received.target;
  const std::string path = target.substr(0, target.find('?'));

  Answer reply{.status = 404, .body = "not found"};
  {
    std::unique_lock lock(mutex_);
    // The time is taken under the lock, after the body was read, so the records stand in time
    // order.
    requests_.push_back({std::move(received), std::chrono::steady_clock::now()});
    changed_.notify_all();
    // The request is recorded and announced before this wait, so wait_for_request can return while
    // the answer is held. Waiting releases the mutex, which lets set_answer and open_gate in.
    changed_.wait(lock, [&] { return !gate_closed_; });
    // Looked up once the gate opens, so a test may change the answer while it holds it.
    if (const auto found = answers_.find(path); found != answers_.end()) reply = found->second;
  }
  // trickle_head without a delay has no effect.
  const bool trickled = reply.delay.count() > 0 && reply.trickle_head;
  if (trickled) {
    if (!trickle_while_held(connection, reply)) return;
  } else if (reply.delay.count() > 0) {
    std::unique_lock lock(mutex_);
    // Stopping cuts the delay short; the answer is still sent.
    changed_.wait_for(lock, reply.delay, [&] { return stopping_.load(); });
  }

  // After a trickle the status line and some headers are already out, so the response continues
  // with the remaining headers.
  std::string response = trickled ? std::string() : status_line(reply.status);
  response += "Content-Type: " + reply.content_type + "\r\n";
  // A body of 100 bytes with a tail of 50 announces 150, so the client keeps waiting after the
  // first 100.
  response += "Content-Length: " + std::to_string(reply.body.size() + reply.held_tail.size()) + "\r\n";
  for (const auto& [name, value] : reply.headers) response += name + ": " + value + "\r\n";
  response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  response += reply.body;
  send_all(connection, response);
  if (reply.held_tail.empty()) return;
  {
    std::unique_lock lock(mutex_);
    // Stopping also releases the tail, so the destructor can join this thread.
    changed_.wait(lock, [&] { return tails_released_ || stopping_.load(); });
  }
  send_all(connection, reply.held_tail);
}

}  // namespace velmorin
