/*
 * Serves connections one after another on a background thread that the constructor starts and the
 * destructor joins. A request is read to the end of its headers, counted, held while the gate is
 * closed, then answered, and the connection is closed. The test and the server thread share
 * answers, counts and the gate flag under one mutex, and one condition variable signals both a new
 * request and an opened gate. While an answer is held, later connections wait in the listen queue
 * uncounted.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the list-download tests: fixed
// answers per path, a count of the requests it got, and an optional gate
// that holds every answer until the test opens it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace velmorin {

class LoopbackHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };

  LoopbackHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname reads it back below.
    address.sin_port = 0;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
      std::abort();
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackHttpServer() {
    // The gate has to open first: a held answer would keep the thread from ending, and the join
    // would never return. The listener is closed last because the thread still polls it.
    open_gate();
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void set_answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }

  int requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    return counts_[path];
  }

  // Holds answers until open_gate; wait_for_request sees requests while held.
  void close_gate() {
    std::lock_guard lock(mutex_);
    gate_closed_ = true;
  }
  void open_gate() {
    {
      std::lock_guard lock(mutex_);
      gate_closed_ = false;
    }
    changed_.notify_all();
  }
  bool wait_for_request(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    // Counts run from construction, so a path already requested returns at once.
    return changed_.wait_for(lock, limit, [&] { return counts_[path] > 0; });
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The 50 ms limit lets the loop notice `stopping_` when no one connects.
      if (::poll(&waiting, 1, 50) <= 0) continue;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }

  void answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{client, POLLIN, 0};
      if (::poll(&readable, 1, 5000) <= 0) return;
      ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    auto first_space = request.find(' ');
    auto second_space = request.find(' ', first_space + 1);
    // For "GET /big HTTP/1.1" the spaces are at 3 and 8, so four characters from position 4 give
    // "/big".
    std::string path = request.substr(first_space + 1, second_space - first_space - 1);

    Answer reply{404, "not found"};
    {
      std::unique_lock lock(mutex_);
      // Counted before the wait, so wait_for_request sees a held request. The answer is looked up
      // after it, so one set meanwhile is used.
      ++counts_[path];
      changed_.notify_all();
      changed_.wait(lock, [&] { return !gate_closed_; });
      if (auto found = answers_.find(path); found != answers_.end()) reply = found->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: text/plain\r\n" +
                       "Content-Length: " + std::to_string(reply.body.size()) +
                       "\r\nConnection: close\r\n\r\n";
    send_all(client, head + reply.body);
  }

  static void send_all(int client, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
      // hung up into an error instead of a SIGPIPE that would end the test program.
      ssize_t n = ::send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> counts_;
  bool gate_closed_ = false;
};

}  // namespace velmorin
