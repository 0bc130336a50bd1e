// The authorization address, the callback's query and how a request to the
// loopback listener is judged: the state before anything else.
#include <gtest/gtest.h>

#include "account/authorization.h"
#include "account/callback.h"

namespace velmorin {
namespace {

// The hint comes out trimmed: the blanks around it are gone, while the one inside becomes %20
// rather than "+", and "@" becomes %40. Comparing the whole address also fixes the order of the
// parameters, with login_hint last.
TEST(AuthorizationAddressTest, EveryValueIsPercentEncoded) {
  const std::string url =
      build_authorize_url("https://h/oauth/authorize", "cid", "http://localhost:8765/callback", "st", "ch",
                          " ada lovelace@example.com ");
  EXPECT_EQ(
      url,
      "https://h/oauth/authorize?response_type=code&client_id=cid&redirect_uri=http%3A%2F%2Flocalhost%3A8765"
      "%2Fcallback&scope=openid%20profile%20email&state=st&code_challenge=ch&code_challenge_method=S256"
      "&login_hint=ada%20lovelace%40example.com");
  // Without a hint the parameter is left out altogether instead of being sent empty, so the
  // address ends at the challenge method.
  EXPECT_TRUE(
      build_authorize_url("e", "c", "r", "s", "x", std::nullopt).ends_with("&code_challenge_method=S256"));
  // Only "-", ".", "_" and "~" pass unescaped among these marks. The byte 0xFF is escaped as it
  // stands, with no check that the text is valid UTF-8.
  EXPECT_EQ(percent_encode_query_part("a-._~+/\xff"), "a-._~%2B%2F%FF");
}

TEST(AuthorizationAddressTest, PkceChallengeIsTheS256OfTheVerifier) {
  // Worked out apart from this code: base64url(SHA-256(verifier)) without padding.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mJ92IZMoYIrVS0EmA4jhhmR0zxsJJw"),
            "upXxFtL5plIGWWf0UBY5UUtn7TcvXL6mnwYVA-AwFvo");
  // The length follows from six bits per character without padding: 32 bytes are 256 bits, which
  // need 43 characters, and 16 bytes are 128 bits, which need 22.
  EXPECT_EQ(random_base64url(32).size(), 43u);
  EXPECT_EQ(random_base64url(16).size(), 22u);
  EXPECT_NE(random_base64url(16), random_base64url(16));
}

TEST(CallbackQueryTest, PairsAreSplitAndDecoded) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The empty piece between the two "&" is dropped, "b" without "=" gets an empty value, and "c"
  // is split at its first "=" only. In "d", %41 and %2b decode to "A+", the bare "+" becomes a
  // blank, and the malformed %zz and the cut-off %4 stay as written.
  EXPECT_EQ(parse_callback_query("a=1&&b&c=x=y&d=%41%2b+%zz%4"),
            (Pairs{{"a", "1"}, {"b", ""}, {"c", "x=y"}, {"d", "A+ %zz%4"}}));
  // A decoded byte that is not valid UTF-8 is replaced by U+FFFD, which is the three bytes EF BF
  // BD.
  EXPECT_EQ(parse_callback_query("k=%ff"), (Pairs{{"k", "\xEF\xBF\xBD"}}));
  EXPECT_TRUE(parse_callback_query("").empty());
}

struct Judged {
  std::string line;
  // Ignore leaves the listener waiting, so a stray request cannot use up the sign-in.
  CallbackVerdict::Kind kind;
  std::string reply_start;
  // Holds the code for Code and the provider's error for Denied; it is empty for the other
  // verdicts.
  std::string value;
};

TEST(CallbackRequestTest, TheStateDecidesBeforeAnythingElse) {
  // The expected state is "S 1", so both S+1 and S%201 match once decoded. A matching state with
  // neither code nor error is a Mismatch. In the last row the state appears twice, and the later,
  // matching one counts.
  const Judged cases[] = {
      // Not the callback: answered and the wait goes on.
      {"", CallbackVerdict::Ignore, "HTTP/1.1 404 Not Found", ""},
      {"GET /favicon.ico HTTP/1.1", CallbackVerdict::Ignore, "HTTP/1.1 404 Not Found", ""},
      {"GET /callback HTTP/1.1", CallbackVerdict::Ignore, "HTTP/1.1 400 Bad Request", ""},
      // A page that does not know the state can neither deny nor complete the sign-in.
      {"GET /callback?error=access_denied HTTP/1.1", CallbackVerdict::Ignore, "HTTP/1.1 400", ""},
      {"GET /callback?error=access_denied&state=guess HTTP/1.1", CallbackVerdict::Ignore, "HTTP/1.1 400", ""},
      {"GET /callback?code=stolen&state=guess HTTP/1.1", CallbackVerdict::Ignore, "HTTP/1.1 400", ""},
      // With the right state.
      {"GET /callback?error=access_denied&state=S+1 HTTP/1.1", CallbackVerdict::Denied, "HTTP/1.1 400",
       "access_denied"},
      {"GET /callback?state=S%201 HTTP/1.1", CallbackVerdict::Mismatch, "HTTP/1.1 400", ""},
      {"POST /callbackx?state=wrong&code=c1&state=S+1 HTTP/1.1", CallbackVerdict::Code, "HTTP/1.1 200 OK",
       "c1"},
  };
  for (const auto& c : cases) {
    const CallbackVerdict verdict = judge_callback_request(c.line, "S 1");
    EXPECT_EQ(verdict.kind, c.kind) << c.line;
    EXPECT_TRUE(verdict.reply.starts_with(c.reply_start)) << c.line << "\n" << verdict.reply;
    EXPECT_EQ(verdict.value, c.value) << c.line;
  }
}

// The error is percent-decoded first and HTML-escaped afterwards. Escaping before decoding would
// let %3C turn back into "<" in the page.
TEST(CallbackRequestTest, ResultPagesEscapeWhatTheRedirectCarried) {
  const CallbackVerdict verdict = judge_callback_request(
      "GET /callback?state=S&error=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E HTTP/1.1", "S");
  ASSERT_EQ(verdict.kind, CallbackVerdict::Denied);
  EXPECT_EQ(verdict.reply.find("<img"), std::string::npos);
  EXPECT_NE(verdict.reply.find("Arko returned an error: &lt;img src=x onerror=alert(1)&gt;"),
            std::string::npos);
  EXPECT_NE(verdict.reply.find("Cache-Control: no-store\r\n"), std::string::npos);
  // The body starts four bytes after the blank line's position, past "\r\n\r\n". Content-Length
  // has to count the escaped body, which is longer than the text the redirect carried.
  const std::string body = verdict.reply.substr(verdict.reply.find("\r\n\r\n") + 4);
  EXPECT_NE(verdict.reply.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velmorin
