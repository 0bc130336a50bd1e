/*
 * Runs the HTTP client against a plain-http server on loopback and checks what a caller gets back:
 * status, type and body, or an error with its kind and message. Where an answer is needed, a test
 * registers it by path on the fixture's server, then sends through a client it built itself or
 * through a helper that builds one for a single call. Transport and Decode tell failures apart
 * first, and the message does so where causes share a kind.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include "test_support/loopback_http_server.h"

namespace velmorin {
namespace {

using std::chrono::milliseconds;

// A client for the plain-http test server.
HttpClientOptions plain_http(HttpTimeLimit limit = HttpTimeLimit::each_wait(milliseconds(5000))) {
  // Plain http has to be named: the default list refuses it, and with it every request to the test
  // server.
  return HttpClientOptions{.user_agent = "net-test", .time_limit = limit, .protocols = "http"};
}

// Failures to build, send or read all come back through the one Result. The status is stored
// before the body is read, so it is set even when reading the body then fails.
Result<std::string> get(HttpClientOptions options, const std::string& url, int* status = nullptr) {
  auto client = VELMORIN_TRY(HttpClient::build(std::move(options)));
  auto response = VELMORIN_TRY(client.send(HttpRequest{.url = url}));
  if (status) *status = response.status();
  return response.read_body();
}

class HttpClientTest : public ::testing::Test {
 protected:
  // The framework makes a new fixture for each test, so answers and recorded requests never carry
  // over from one to the next.
  LoopbackHttpServer server;
};

TEST_F(HttpClientTest, GivesStatusTypeAndBodyWhateverTheStatus) {
  server.set_answer("/a", {.status = 200, .body = "hello", .content_type = "text/plain"});
  server.set_answer("/gone", {.status = 410, .body = "gone"});
  auto client = HttpClient::build(plain_http());
  ASSERT_TRUE(client);
  auto response = client->send(HttpRequest{.url = server.url("/a")});
  ASSERT_TRUE(response) << response.error().display();
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(response->content_type(), "text/plain");
  EXPECT_EQ(response->read_body().value_or("?"), "hello");

  int status = 0;
  EXPECT_EQ(get(plain_http(), server.url("/gone"), &status).value_or("?"), "gone");
  EXPECT_EQ(status, 410);
}

TEST_F(HttpClientTest, CapsTheBodyAsADecodeError) {
  // The body is twice the cap of 1024 bytes, and body_name supplies the word "list" in the
  // expected message.
  server.set_answer("/big", {.status = 200, .body = std::string(2048, 'x')});
  HttpClientOptions options = plain_http();
  options.max_body_bytes = 1024;
  options.body_name = "list";
  auto body = get(options, server.url("/big"));
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ErrorKind::Decode);
  EXPECT_EQ(body.error().message, "the list is larger than 1024 bytes");
}

TEST_F(HttpClientTest, TimeLimitsBoundEachWaitOrTheWholeCall) {
  // The delay of 1500 ms outlasts both 300 ms limits below, so each call must fail; only the
  // message shows which kind of limit ended it.
  server.set_answer("/slow", {.status = 200, .body = "late", .delay = milliseconds(1500)});
  auto each = get(plain_http(HttpTimeLimit::each_wait(milliseconds(300))), server.url("/slow"));
  ASSERT_FALSE(each);
  EXPECT_EQ(each.error().kind, ErrorKind::Transport);
  EXPECT_TRUE(each.error().message.starts_with("operation timed out: nothing arrived within 300 ms"))
      << each.error().message;

  auto whole = get(plain_http(HttpTimeLimit::total(milliseconds(300))), server.url("/slow"));
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().kind, ErrorKind::Transport);
  EXPECT_NE(whole.error().message.find("the call is limited to 300 ms"), std::string::npos)
      << whole.error().message;
}

TEST_F(HttpClientTest, HostOverrideReachesTheNameWithoutALookup) {
  server.set_answer("/", {.status = 200, .body = "named"});
  HttpClientOptions options = plain_http();
  // The .invalid domain is reserved and has no DNS entry, so an answer can only have come by way
  // of the override's address.
  options.host_override = HostOverride{"site.invalid", std::uint16_t(server.port()), "127.0.0.1"};
  auto body = get(options, "http://site.invalid:" + std::to_string(server.port()) + "/");
  ASSERT_TRUE(body) << body.error().display();
  EXPECT_EQ(*body, "named");
}

TEST_F(HttpClientTest, RefusesOtherSchemesAndRedirectsDownToHttp) {
  server.set_answer("/a", {.status = 200, .body = "a"});
  server.set_answer("/moved", {.status = 302, .body = "", .headers = {{"Location", server.url("/a")}}});
  // Only https unless the caller widens the list.
  auto plain = get(HttpClientOptions{}, server.url("/a"));
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().kind, ErrorKind::Transport);

  HttpClientOptions options = plain_http();
  // Both schemes and ten redirects are allowed, so neither the list nor the count explains the
  // refusal: what is left is the step down to http.
  options.protocols = "http,https";
  options.max_redirects = 10;
  auto moved = get(options, server.url("/moved"));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind, ErrorKind::Transport);
  EXPECT_FALSE(server.received("/a"));
}

TEST_F(HttpClientTest, ConnectionFailuresAreTransportErrors) {
  std::string url;
  {
    // The server lives only for this block; its URL outlives it and names a port that has just
    // been given up.
    LoopbackHttpServer closed;
    url = closed.url("/");
  }
  auto body = get(plain_http(), url);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ErrorKind::Transport);
  EXPECT_TRUE(body.error().message.starts_with("Couldn't connect")) << body.error().message;
}

TEST_F(HttpClientTest, TheTlsHookIsAskedAndItsRefusalReported) {
  int configured = 0;
  HttpClientOptions options = plain_http();
  options.protocols = "https";
  options.tls = TlsHook{.configure = [&configured](ssl_ctx_st*) -> Status {
                          ++configured;
                          return fail("no key of ours");
                        },
                        .refusal = {},
                        .check_server_name = false};
  // The plain server never gets as far as a handshake: the hook refuses first.
  auto body = get(options, "https://127.0.0.1:" + std::to_string(server.port()) + "/");
  ASSERT_FALSE(body);
  EXPECT_EQ(configured, 1);
  EXPECT_EQ(body.error().kind, ErrorKind::Transport);
  EXPECT_EQ(body.error().message, "no key of ours");
  // The hook's own words stay the main message, and the handshake failure is added as context
  // around it.
  ASSERT_EQ(body.error().context.size(), 1u);
  EXPECT_TRUE(body.error().context[0].starts_with("TLS handshake failed")) << body.error().display();
}

}  // namespace
}  // namespace velmorin
