/*
 * Registers a new account over HTTP and then starts the ordinary sign-in for it. The address is
 * trimmed and checked locally, sent to the identity service, and handed on as the login hint once
 * the service has accepted it. Progress and refusals go to the shared account status as well as to
 * the caller, so the page can show them while the worker blocks. A development code leaves this
 * path early and registers nothing.
 */
#include "account/sign_up.h"

#include <fmt/format.h>

#include "account/identity_config.h"
#include "account/issuers.h"
#include "account/sign_in_state.h"
#include "base/json.h"
#include "base/unicode.h"
#include "profile/audit_log.h"

namespace velmorin {
namespace {

// The outcome of one registration request: none when the account was created.
std::optional<std::string> register_account(const std::string& email, const std::string& name,
                                            const IdentitySettings& settings) {
  const std::string url =
      fmt::format("https://{}.{}/api/v1/auth/register/", kProductSlug, settings.identity_domain);
  auto client = identity_client(url, std::chrono::seconds(20));
  if (!client)
    return fmt::format("Couldn't reach {}.{}: {}", kProductSlug, settings.identity_domain,
                       client.error().display());
  JsonValue body = JsonValue::object();
  body["display_name"] = name;
  body["email"] = email;
  auto response = client->send(
      HttpRequest{"POST", url, {{"Content-Type", "application/json"}}, write_json_compact(body)});
  if (!response)
    return fmt::format("Couldn't reach {}.{}: {}", kProductSlug, settings.identity_domain,
                       response.error().display());
  switch (const int status = response->status()) {
    case 200:
    case 201:
      return std::nullopt;
    case 400:
      return std::string("That email address wasn't accepted. Check it and try again.");
    case 403:
      // The one answer whose body is looked at, because its error code tells apart the reasons for
      // a refusal; a body that can't be read counts as empty.
      return sign_up_error_text(response->read_body().value_or(std::string()));
    case 429:
      return std::string("Too many new accounts from this network just now. Try again in an hour.");
    default:
      return fmt::format("{} answered HTTP {}. Try again later.", settings.identity_domain, status);
  }
}

}  // namespace

bool is_valid_sign_up_email(std::string_view email) {
  const std::size_t at = email.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view domain = email.substr(at + 1);
  if (domain.find('.') == std::string_view::npos || domain.starts_with('.') || email.ends_with('.'))
    return false;
  for (std::size_t pos = 0; pos < email.size();) {
    const char32_t c = next_code_point(email, pos);
    if (is_unicode_whitespace(c) || c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
  }
  return true;
}

// Checks the type at each level before going deeper, so an unexpected shape or an unknown code
// ends in the general text. {"error":{"code":"NO_SEATS"}} gives the "full" message.
std::string sign_up_error_text(std::string_view body) {
  if (auto value = parse_json_strict(body, JsonLimits{16, 64 * 1024}); value && value->is_object()) {
    auto error = value->find("error");
    if (error != value->end() && error->is_object()) {
      auto code = error->find("code");
      if (code != error->end() && code->is_string()) {
        if (*code == "NO_SEATS") return "Velmorin accounts are full right now.";
        if (*code == "SIGNUP_CLOSED") return "Sign-up for Velmorin accounts isn't open right now.";
      }
    }
  }
  return identity_settings().identity_domain + " couldn't complete that request. Try again later.";
}

std::expected<PendingSignIn, std::string> sign_up_and_begin(std::string_view email_text,
                                                            std::string_view name) {
  with_sign_in_state([](SignInState& state) { state.picker.choice = "velmorin"; });
  // Must come before the address check, since a development code needn't look like an email
  // address.
  if (is_dev_provider_code(email_text)) {
    set_account_status(AccountStatus{AccountStatusKind::Busy, "Starting sign-in\u2026"});
    return begin_authorization(AccountIssuer{AccountIssuerKind::Sandbox, {}}, std::string(email_text));
  }
  const IdentitySettings settings = identity_settings();
  const std::string email(trim_unicode_whitespace(email_text));
  // Puts the same text in the page's status and in the returned error, so the two can't differ.
  auto refuse = [](std::string text) -> std::expected<PendingSignIn, std::string> {
    set_account_status(AccountStatus{AccountStatusKind::Error, text});
    return std::unexpected(std::move(text));
  };
  if (!is_valid_sign_up_email(email))
    return refuse("Enter the email address to use for your Velmorin account.");
  auto failure = register_account(email, std::string(trim_unicode_whitespace(name)), settings);
  // Written before the failure is returned, so refused and failed requests are logged too. An
  // address turned down by the local check sent nothing and leaves no entry.
  append_audit_entry("arko",
                     fmt::format("Asked {}.{} to create a Velmorin account (POST /api/v1/auth/register/): {}",
                                 kProductSlug, settings.identity_domain,
                                 failure ? "failed, " + *failure : "a confirmation code was emailed"));
  if (failure) return refuse(std::move(*failure));
  set_account_status(AccountStatus{AccountStatusKind::Busy, "Account created. Opening sign-in\u2026"});
  // The account already exists on the service by now, so a failure here concerns only the opening
  // of the sign-in.
  auto pending = begin_authorization(AccountIssuer{AccountIssuerKind::Velmorin, {}}, email);
  if (!pending) return refuse(pending.error());
  set_account_status(AccountStatus{
      AccountStatusKind::Info,
      "Check your email. On the sign-in page, press Continue and enter the newest code we sent you."});
  return pending;
}

}  // namespace velmorin
