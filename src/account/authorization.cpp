/*
 * Prepares one sign-in attempt up to the point where the browser can open the address.
 * begin_authorization resolves the issuer, draws a fresh verifier and state, binds a loopback
 * port, and only then builds the address, because the redirect in it names that port. The address
 * carries the hashed verifier; the verifier itself stays in PendingSignIn for the later token
 * exchange. Each outcome also writes the shared sign-in status, so the page and the returned value
 * agree.
 */
#include "account/authorization.h"

#include <fmt/format.h>
#include <openssl/sha.h>

#include <algorithm>

#include "account/identity_config.h"
#include "account/sign_in_state.h"
#include "base/encoding.h"
#include "base/random.h"
#include "base/unicode.h"
#include "profile/percent_encoding.h"

namespace velmorin {
namespace {

constexpr std::string_view kScope = "openid profile email";

// A uniform index below `bound` from the secure source (rejection sampling).
std::size_t random_below(std::size_t bound) {
  // Cuts the range to a multiple of `bound`, so the remainder favours no index: for 16 the limit
  // is 4294967280 and the top 16 values are drawn again. `bound` must not be 0.
  const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % static_cast<std::uint32_t>(bound));
  for (;;) {
    std::uint32_t value = 0;
    fill_random(std::span(reinterpret_cast<std::uint8_t*>(&value), sizeof value));
    if (value < limit) return value % bound;
  }
}

std::optional<LoopbackListener> bind_sign_in_port() {
  auto ports = kSignInPorts;
  // Fisher-Yates shuffle of a copy: each step swaps the last open place with a random one of the i
  // places up to it. The loop stops at 2, so random_below never gets 0.
  for (std::size_t i = ports.size(); i >= 2; --i) std::swap(ports[i - 1], ports[random_below(i)]);
  // One redirect, read on its first line; anything longer is judged on its start.
  LoopbackLimits limits{std::chrono::milliseconds(3000), 8192, 4096};
  // The redirect names "localhost", which the engine may reach on ::1 first: a
  // port another program holds on either loopback would hand it the code.
  for (std::uint16_t port : ports) {
    if (auto listener = LoopbackListener::open(port, limits, LoopbackAddresses::Both))
      return std::move(*listener);
  }
  return std::nullopt;
}

}  // namespace

std::string random_base64url(std::size_t count) {
  return encode_base64url(random_bytes(count));
}

std::string percent_encode_query_part(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      out += static_cast<char>(c);
    else
      append_percent_escape(c, out);
  }
  return out;
}

std::string pkce_challenge(std::string_view verifier) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  // The hash runs over the verifier's base64url text, not the random bytes behind it, since that
  // text is what the token request sends.
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return encode_base64url(digest);
}

std::string build_authorize_url(std::string_view endpoint, std::string_view client_id,
                                std::string_view redirect_uri, std::string_view state,
                                std::string_view challenge, std::optional<std::string_view> login_hint) {
  // The endpoint goes in as it is and gets its own "?", so it must not carry a query already.
  std::string url = fmt::format(
      "{}?response_type=code&client_id={}&redirect_uri={}&scope={}&state={}&code_challenge={}"
      "&code_challenge_method=S256",
      endpoint, percent_encode_query_part(client_id), percent_encode_query_part(redirect_uri),
      percent_encode_query_part(kScope), percent_encode_query_part(state),
      percent_encode_query_part(challenge));
  if (login_hint) url += "&login_hint=" + percent_encode_query_part(trim_unicode_whitespace(*login_hint));
  return url;
}

std::expected<PendingSignIn, std::string> begin_authorization(const AccountIssuer& issuer,
                                                              std::optional<std::string> login_hint) {
  // Sets the status on every way out. `kind` counts only with a failure; success shows the Info
  // text. `save` also writes the picker, which a failed lookup or busy ports leave unsaved.
  auto finish = [](std::optional<std::string> failure, AccountStatusKind kind, bool save) {
    with_sign_in_state([&](SignInState& state) {
      if (save) save_picker(state.picker);
      state.status =
          failure ? AccountStatus{kind, *failure}
                  : AccountStatus{AccountStatusKind::Info, "Finish signing in in the tab that opened."};
    });
  };
  auto endpoints = resolve_issuer(issuer);
  if (!endpoints) {
    finish(endpoints.error().message, AccountStatusKind::Error, false);
    return std::unexpected(endpoints.error().message);
  }
  auto client_id = issuer_client_id(issuer);
  // Only an Org issuer has no client id. The lookup ran first, so an unknown name gets its own
  // error and this refusal concerns an organization that was found.
  if (!client_id) {
    const std::string domain = identity_settings().identity_domain;
    std::string refusal = fmt::format(
        "Velmorin isn't available for {0} yet. {0} is on {1}, but Velmorin hasn't been published on {1}, so "
        "there's no Velmorin sign-in for it.",
        issuer.org, domain);
    finish(refusal, AccountStatusKind::Info, true);
    return std::unexpected(std::move(refusal));
  }
  std::string verifier = random_base64url(32);
  std::string state = random_base64url(16);
  auto listener = bind_sign_in_port();
  if (!listener) {
    std::string busy = "All Velmorin sign-in ports are busy \u2014 close other apps and try again.";
    finish(busy, AccountStatusKind::Error, false);
    return std::unexpected(std::move(busy));
  }
  std::string redirect_uri = fmt::format("http://localhost:{}/callback", listener->port());
  std::optional<std::string_view> hint;
  if (login_hint) hint = *login_hint;
  std::string url = build_authorize_url(endpoints->authorize, *client_id, redirect_uri, state,
                                        pkce_challenge(verifier), hint);
  finish(std::nullopt, AccountStatusKind::Info, true);
  // The parts can be moved out now: the address and redirect were built above, while the
  // endpoints, client id and port could still be read.
  return PendingSignIn{issuer,
                       std::move(url),
                       std::move(*endpoints),
                       std::move(state),
                       std::move(verifier),
                       std::move(redirect_uri),
                       std::move(*client_id),
                       std::move(*listener)};
}

}  // namespace velmorin
