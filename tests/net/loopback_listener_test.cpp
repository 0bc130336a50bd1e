/*
 * Checks a listener that takes one connection per serve_one call, hands its first line to a
 * handler and sends the handler's reply back. Clients run either on a second thread, when they
 * wait for the reply themselves, or on the test's own thread, where they connect and send before
 * serve_one is called. The result of serve_one has three outcomes: an error for a connection that
 * broke a limit, false when nobody connected, true when a line was served. The later tests cover
 * which loopback addresses a port is held on and when it becomes free again.
 */
#include "net/loopback_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "test_support/ipv6_loopback.h"

namespace velmorin {
namespace {

using std::chrono::milliseconds;

// An upper bound for steps that are expected to succeed; the tests of time limits use much shorter
// waits of their own.
constexpr milliseconds kWait{5000};

// A connection that sends `bytes` and then holds still until closed.
int connect_and_send(std::uint16_t port, std::string_view bytes) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // Callers check for a negative value before they use the descriptor, which is theirs to close
    // on success.
    return -1;
  }
  // Empty input sends nothing, which gives the silent client. MSG_NOSIGNAL turns a send to a
  // closed connection into an error instead of a SIGPIPE that would end the test process, and the
  // cast discards the result on purpose.
  if (!bytes.empty()) (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return fd;
}

TEST(LoopbackListener, HandsOneLineToTheHandlerAndItsReplyBack) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener) << listener.error().display();
  ASSERT_NE(listener->port(), 0);
  for (std::string_view sent : {"open https://example.org/", "GET /callback?code=x HTTP/1.1\r"}) {
    // The sender waits for its reply, so it needs a thread of its own while this one serves. The
    // future's destructor waits for that thread, so the captured references stay valid even when
    // an ASSERT returns early.
    auto reply = std::async(std::launch::async, [&] { return send_loopback_line(listener->port(), sent); });
    std::string seen;
    auto served = listener->serve_one(kWait, [&](std::string_view line) {
      seen = line;
      // The first input gives "ok open\n" and the second "ok GET \n", as the fourth character of
      // the latter is the blank.
      return "ok " + std::string(line.substr(0, 4)) + "\n";
    });
    ASSERT_TRUE(served) << served.error().display();
    EXPECT_TRUE(*served);
    std::string expected(sent);
    // A carriage return before the line end belongs to the line ending, so the handler must not
    // see it.
    if (expected.ends_with('\r')) expected.pop_back();
    EXPECT_EQ(seen, expected);
    auto answer = reply.get();
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(*answer, "ok " + expected.substr(0, 4) + "\n");
  }
}

TEST(LoopbackListener, NoConnectionWithinTheWaitIsNoError) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  bool called = false;
  auto served = listener->serve_one(milliseconds(50), [&](std::string_view) {
    called = true;
    return std::string();
  });
  // Two checks on purpose: the Result holds a value, so there was no error, and that value is
  // false, so nothing was served.
  ASSERT_TRUE(served);
  EXPECT_FALSE(*served);
  EXPECT_FALSE(called);
}

TEST(LoopbackListener, AConnectionBreakingItsLimitsIsClosedAndTheNextOneServed) {
  auto listener =
      LoopbackListener::open(0, LoopbackLimits{.per_connection = milliseconds(300), .max_line_bytes = 16});
  ASSERT_TRUE(listener);
  // The second input has 11 bytes, under the cap of 16, so only the 300 ms limit can end it. The
  // third does end in a line feed but passes the cap first, hence Decode rather than Transport.
  struct Case {
    std::string_view bytes;
    ErrorKind kind;
    std::string_view message;
  } cases[] = {
      {"", ErrorKind::Transport, "operation timed out"},             // silent
      {"no line end", ErrorKind::Transport, "operation timed out"},  // stops mid-line
      {"a line far longer than sixteen bytes\n", ErrorKind::Decode, "the line is longer than 16 bytes"},
  };
  for (const Case& c : cases) {
    // No second thread is needed: the kernel completes the connection and buffers the bytes before
    // the listener accepts it.
    int fd = connect_and_send(listener->port(), c.bytes);
    ASSERT_GE(fd, 0);
    bool called = false;
    auto served = listener->serve_one(kWait, [&](std::string_view) {
      called = true;
      return std::string();
    });
    ::close(fd);
    ASSERT_FALSE(served) << c.bytes;
    EXPECT_EQ(served.error().kind, c.kind);
    EXPECT_TRUE(served.error().message.starts_with(c.message)) << served.error().message;
    EXPECT_FALSE(called);
  }
  // The next line is sent before the listener serves it: the limit counts
  // from the accept, and a busy machine may start a sending thread late.
  auto next = connect_loopback_connection(listener->port(), kWait, kWait);
  ASSERT_TRUE(next) << next.error().display();
  ASSERT_TRUE(next->write("next\n"));
  auto served = listener->serve_one(kWait, [](std::string_view line) { return std::string(line); });
  ASSERT_TRUE(served && *served);
  auto reply = next->read_line();
  ASSERT_TRUE(reply) << reply.error().display();
  EXPECT_EQ(reply->value_or("?"), "next");
}

TEST(LoopbackListener, ListensOnlyOn127001AndRefusesAPortInUse) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  auto again = LoopbackListener::open(listener->port());
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message.find("cannot listen on 127.0.0.1:"), std::string::npos);

  // Another loopback address reaches nothing: the socket is bound to 127.0.0.1 alone.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(listener->port());
  address.sin_addr.s_addr = inet_addr("127.0.0.2");
  EXPECT_NE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// Returns an open descriptor that the caller closes, or -1 when nothing accepts on [::1] at that
// port.
int connect_ipv6_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  address.sin6_addr = in6addr_loopback;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(LoopbackListener, HoldsThePortOnBothLoopbacksWhenAsked) {
  auto listener = LoopbackListener::open(0, {}, LoopbackAddresses::Both);
  ASSERT_TRUE(listener) << listener.error().display();
  // A line from each loopback reaches the one listener.
  const auto echo = [](std::string_view line) { return std::string(line) + "\n"; };
  auto from_v4 = std::async(std::launch::async, [&] { return send_loopback_line(listener->port(), "four"); });
  ASSERT_TRUE(listener->serve_one(kWait, echo).value_or(false));
  EXPECT_EQ(from_v4.get().value_or("?"), "four\n");
  const int v6 = connect_ipv6_loopback(listener->port());
  ASSERT_GE(v6, 0) << "nothing listens on [::1]";
  ASSERT_EQ(::send(v6, "six\n", 4, MSG_NOSIGNAL), 4);
  ASSERT_TRUE(listener->serve_one(kWait, echo).value_or(false));
  char reply[8] = {};
  // MSG_WAITALL asks for all 8 bytes, so getting 4 means that the listener closed the connection
  // after its reply. The other four bytes stay zero and end the string.
  EXPECT_EQ(::recv(v6, reply, sizeof reply, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(reply), "six\n");
  ::close(v6);

  // A port another program holds on [::1] is refused, though 127.0.0.1 is free
  // there. Other test programs running beside this one may hold the same
  // number on 127.0.0.1 by chance: such a port shows nothing, and another is tried.
  bool shown = false;
  for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
    // Port 0 lets the kernel choose; getsockname then tells which number [::1] is held on.
    const int squatter = listen_on_ipv6_loopback(0);
    ASSERT_GE(squatter, 0);
    sockaddr_in6 held{};
    socklen_t length = sizeof held;
    ASSERT_EQ(::getsockname(squatter, reinterpret_cast<sockaddr*>(&held), &length), 0);
    const std::uint16_t port = ntohs(held.sin6_port);
    const auto taken_on_v4 = [](const auto& opened) {
      return !opened && opened.error().message.find("cannot listen on 127.0.0.1:") != std::string::npos;
    };
    auto both = LoopbackListener::open(port, {}, LoopbackAddresses::Both);
    // This must fail whichever address is taken, since the squatter holds [::1]; the message tells
    // which one stopped it.
    ASSERT_FALSE(both);
    if (!taken_on_v4(both)) {
      EXPECT_NE(both.error().message.find("cannot listen on [::1]:"), std::string::npos)
          << both.error().display();
      auto narrower = LoopbackListener::open(port);  // the old, narrower hold
      if (!taken_on_v4(narrower)) {
        EXPECT_TRUE(narrower) << narrower.error().display();
        shown = true;
      }
    }
    ::close(squatter);
  }
  EXPECT_TRUE(shown) << "every port tried was taken on 127.0.0.1 too";
}

TEST(LoopbackListener, APortIsFreeAgainRightAfterItsListenerServedAndClosed) {
  std::uint16_t port = 0;
  {
    auto listener = LoopbackListener::open();
    ASSERT_TRUE(listener);
    port = listener->port();
    // A connection has to be served here: a listener that closes without one leaves no finished
    // connection behind to hold the port.
    auto reply = std::async(std::launch::async, [&] { return send_loopback_line(port, "hello"); });
    auto served = listener->serve_one(kWait, [](std::string_view) { return std::string("bye\n"); });
    ASSERT_TRUE(served && *served);
    ASSERT_TRUE(reply.get());
  }
  // The served connection lingers closed on this side; the port is free all the same.
  auto again = LoopbackListener::open(port);
  EXPECT_TRUE(again) << again.error().display();
}

TEST(LoopbackListener, SendingToAPortWithoutListenerFails) {
  std::uint16_t port = 0;
  {
    auto listener = LoopbackListener::open();
    ASSERT_TRUE(listener);
    // The listener closes at the end of this block, which leaves a port number that was valid a
    // moment ago.
    port = listener->port();
  }
  auto reply = send_loopback_line(port, "hello", milliseconds(1000));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, ErrorKind::Transport);
}

}  // namespace
}  // namespace velmorin
