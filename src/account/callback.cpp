/*
 * Takes a pending sign-in from its redirect to a stored account. await_sign_in_redirect runs
 * wait_for_code, which accepts loopback connections one after another and lets
 * judge_callback_request decide what each first line means; stray requests get a reply and the
 * wait goes on. A matching code then passes through exchange_code: token request, account lookup,
 * session storage. The final status is set once, at the end, from the error of the step that
 * failed or from success.
 */
#include "account/callback.h"

#include <fmt/format.h>

#include "account/sign_in_state.h"
#include "account/tokens.h"
#include "base/encoding.h"
#include "base/escape.h"
#include "base/unicode.h"
#include "profile/percent_encoding.h"

namespace velmorin {
namespace {

// Passed to fmt as an argument, not pasted into the format string, where its braces would be read
// as replacement fields.
constexpr std::string_view kResultStyle =
    "html,body{height:100%;margin:0}body{display:flex;align-items:center;justify-content:center;background:#"
    "07080f;color:#e6ebf4;font:16px/1.6 -apple-system,Segoe "
    "UI,Roboto,sans-serif}.c{text-align:center;max-width:"
    "420px;padding:32px}h1{font-size:22px;margin:0 0 10px;background:linear-gradient(90deg,#818cf8,#22d3ee);-"
    "webkit-background-clip:text;background-clip:text;color:transparent}p{color:#9aa4b2;margin:0}";

// Every connection gets its reply, also one that sent nothing before its
// read ran out of time. The reply fits the socket's buffer at once; a peer
// that reads nothing holds the wait no longer than this.
constexpr std::chrono::milliseconds kReplyLimit{1000};

std::string reply(int status, std::string_view reason, std::string_view type, bool no_store,
                  std::string_view body) {
  // The no-store line brings its own line break, so leaving it out doesn't produce an early blank
  // line, which would end the headers. Content-Length counts bytes, as body.size() does.
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n{}\r\n{}", status,
      reason, type, body.size(), no_store ? "Cache-Control: no-store\r\n" : "", body);
}

std::string failed_page(std::string_view message) {
  return loopback_html_reply(400, render_sign_in_result_page("Sign-in failed", message));
}

std::expected<AccountState, std::string> exchange_code(const PendingSignIn& pending,
                                                       const std::string& code) {
  // redirect_uri and client_id must repeat what the authorization address carried, and
  // code_verifier is the text whose hash went there as the challenge.
  auto answer = post_token_form(pending.endpoints.token, {{"grant_type", "authorization_code"},
                                                          {"code", code},
                                                          {"redirect_uri", pending.redirect_uri},
                                                          {"client_id", pending.client_id},
                                                          {"code_verifier", pending.code_verifier}});
  if (!answer) return std::unexpected(fmt::format("token request failed: {}", answer.error()));
  auto token = parse_token_response(answer->first, answer->second);
  if (!token) return std::unexpected(token.error());
  auto account = fetch_me(pending.issuer, pending.endpoints.me, *token);
  if (!account) return std::unexpected(account.error());
  // Stored only once the account has been read, so a failed lookup leaves no new session behind;
  // the return value tells where it went.
  account->storage = store_account_session(*account);
  return account;
}

std::expected<std::string, std::string> wait_for_code(PendingSignIn& pending,
                                                      std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Checked between connections only, so a connection being read or answered as the time runs
    // out is still judged.
    if (std::chrono::steady_clock::now() > deadline)
      return std::unexpected(std::string("Timed out waiting for the sign-in redirect."));
    // Short waits bring the loop back to the deadline check about every 120 ms while nobody
    // connects.
    auto connection = pending.listener.accept_connection(std::chrono::milliseconds(120));
    if (!connection)
      return std::unexpected(fmt::format("callback accept failed: {}", connection.error().message));
    if (!*connection) continue;
    // A silent or broken connection reads as nothing, which is not a callback.
    auto line = (*connection)->read_line();
    std::string first = line && *line ? **line : std::string();
    // HTTP lines end in CRLF. A CR left on would stick to the last word: in a line without a
    // version, the state "abc" would read as "abc" plus CR and not match.
    if (first.ends_with('\r')) first.pop_back();
    CallbackVerdict verdict = judge_callback_request(first, pending.state);
    // The browser gets its page before the verdict is acted on; a failed write doesn't change the
    // outcome.
    ignore_error((*connection)->write_last(verdict.reply, kReplyLimit));
    switch (verdict.kind) {
      case CallbackVerdict::Ignore:
        // Continues the outer loop, so a request for another path or one with a foreign state
        // doesn't end the wait.
        continue;
      case CallbackVerdict::Denied:
        return std::unexpected(fmt::format("sign-in error: {}", verdict.value));
      case CallbackVerdict::Mismatch:
        return std::unexpected(std::string("state mismatch"));
      case CallbackVerdict::Code:
        return verdict.value;
    }
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_callback_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Splits before decoding, so an encoded "&" or "=" stays inside its value. "a=b=c&&d" gives
  // ("a", "b=c") and ("d", ""): the first "=" divides, and empty pieces are skipped.
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    std::string_view key = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    pairs.emplace_back(decode_query_component(key), decode_query_component(value));
  }
  return pairs;
}

std::string render_sign_in_result_page(std::string_view title, std::string_view message) {
  const std::string t = escape_html(title);
  return fmt::format(
      "<!DOCTYPE html><html><head><meta "
      "charset=\"utf-8\"><title>{0}</title><style>{1}</style></head><body><div "
      "class=\"c\"><h1>{0}</h1><p>{2}</p></div></body></html>",
      t, kResultStyle, escape_html(message));
}

std::string loopback_html_reply(int status, std::string_view body) {
  return reply(status, status == 200 ? "OK" : "Bad Request", "text/html; charset=utf-8", true, body);
}

std::string loopback_text_reply(int status, std::string_view text) {
  return reply(status, status == 404 ? "Not Found" : "Bad Request", "text/plain; charset=utf-8", false, text);
}

CallbackVerdict judge_callback_request(std::string_view request_line, std::string_view expected_state) {
  const std::string line = to_valid_utf8(request_line);
  // These views point into `line`, which must stay unchanged while they are used.
  std::vector<std::string_view> words;
  std::string_view rest = line;
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = rest.find_first_of(" \t");
    words.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  // The first word, the method, isn't looked at. A request for "/favicon.ico" ends here with a
  // 404.
  if (words.size() < 2 || !words[1].starts_with("/callback"))
    return {CallbackVerdict::Ignore, loopback_text_reply(404, "Not Found"), {}};
  const std::string_view target = words[1];
  const std::size_t question = target.find('?');
  std::optional<std::string> code, state, error;
  if (question != std::string_view::npos) {
    // A repeated key overwrites the earlier value; a key without a value still counts as present.
    for (auto& [key, value] : parse_callback_query(target.substr(question + 1))) {
      if (key == "code")
        code = std::move(value);
      else if (key == "state")
        state = std::move(value);
      else if (key == "error")
        error = std::move(value);
    }
  }
  // The state first: without the state this sign-in sent, no page can end,
  // deny or complete it, whatever else its request carries.
  if (!state) return {CallbackVerdict::Ignore, loopback_text_reply(400, "missing code or state"), {}};
  if (*state != expected_state)
    return {CallbackVerdict::Ignore, failed_page("The sign-in state did not match. Please try again."), {}};
  // An error wins over a code sent along with it. The page shows it escaped, while the verdict
  // carries it unescaped.
  if (error)
    return {CallbackVerdict::Denied, failed_page(fmt::format("Arko returned an error: {}", *error)), *error};
  if (!code)
    return {CallbackVerdict::Mismatch, failed_page("The sign-in state did not match. Please try again."), {}};
  return {
      CallbackVerdict::Code,
      loopback_html_reply(200, render_sign_in_result_page("Signed in to Velmorin",
                                                          "You can close this tab and return to Velmorin.")),
      std::move(*code)};
}

std::expected<AccountState, std::string> await_sign_in_redirect(PendingSignIn pending,
                                                                std::chrono::milliseconds wait) {
  auto code = wait_for_code(pending, wait);
  std::expected<AccountState, std::string> result =
      code ? exchange_code(pending, *code) : std::unexpected(code.error());
  // Success removes the "Finish signing in" text that begin_authorization left; failure replaces
  // it.
  if (result)
    set_account_status(std::nullopt);
  else
    set_account_status(AccountStatus{AccountStatusKind::Error, "Sign-in didn't finish: " + result.error()});
  return result;
}

}  // namespace velmorin
