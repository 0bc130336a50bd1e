#pragma once
// Finishing a sign-in: the loopback listener waits for the redirect to
// "/callback", checks its state before anything else, shows a result page,
// then exchanges the code, reads the account and stores the session.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/account_state.h"
#include "account/authorization.h"

namespace velmorin {

// The (key, value) pairs of a query, each decoded as a form component.
std::vector<std::pair<std::string, std::string>> parse_callback_query(std::string_view query);

// The page the browser tab shows; title and message are escaped here.
std::string render_sign_in_result_page(std::string_view title, std::string_view message);
std::string loopback_html_reply(int status, std::string_view body);
std::string loopback_text_reply(int status, std::string_view text);

// What one request to the listener means for the wait.
struct CallbackVerdict {
  enum Kind { Ignore, Denied, Mismatch, Code } kind = Ignore;
  std::string reply;  // the whole HTTP reply to write back
  std::string value;  // the error text for Denied, the code for Code
};
// Judges the request's first line against the pending sign-in's state.
CallbackVerdict judge_callback_request(std::string_view request_line, std::string_view expected_state);

// Blocking, up to `wait` for the redirect, then the exchange. Sets the
// account page's status. The error is the text to show.
std::expected<AccountState, std::string> await_sign_in_redirect(
    PendingSignIn pending, std::chrono::milliseconds wait = std::chrono::minutes(5));

}  // namespace velmorin
