// Sign-in against an independent OpenID provider (the npm package
// oidc-provider), to catch the places where our client and a provider that
// is not our own read the standards differently: discovery, authorization
// with PKCE (S256) on the loopback redirect, the code exchange and the
// refresh with a rotating refresh token. The test plays the browser tab with
// libcurl: it keeps the provider's cookies and follows its redirects through
// the login and consent pages, which sign the account in by themselves, to
// the loopback listener.
#include <curl/curl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>

#include "account/authorization.h"
#include "account/callback.h"
#include "account/tokens.h"
#include "account_fixture.h"
#include "peers/openid/openid_provider_peer.h"

namespace velmorin {
namespace {

using testing::OpenIdProviderPeer;

constexpr const char* kDomain = "oidc-interop.test";
constexpr const char* kClientId = "velmorin-interop-client";

// What the tab ended on after following every redirect.
struct TabVisit {
  std::string error;  // libcurl's, empty when the visit went through
  long status = 0;
  std::string address;
  std::string body;
  long redirects = 0;
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Opens `address` as a tab would: cookies kept, every redirect followed, the
// provider's host name resolved to loopback and its certificate authority trusted.
TabVisit visit_as_tab(const std::string& address, const std::string& host, int port,
                      const std::string& ca_file) {
  TabVisit visit;
  CURL* curl = curl_easy_init();
  const std::string resolve_entry = fmt::format("{}:{}:127.0.0.1", host, port);
  curl_slist* resolve = curl_slist_append(nullptr, resolve_entry.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &visit.body);
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) visit.error = curl_easy_strerror(code);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &visit.status);
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &visit.redirects);
  char* last = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &last);
  if (last) visit.address = last;
  curl_slist_free_all(resolve);
  curl_easy_cleanup(curl);
  return visit;
}

// The value of one query parameter of an address, as the provider decodes it.
std::optional<std::string> query_value(std::string_view address, std::string_view key) {
  const std::size_t question = address.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  for (auto& [name, value] : parse_callback_query(address.substr(question + 1)))
    if (name == key) return value;
  return std::nullopt;
}

std::uint64_t unix_now() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

class OpenIdInteropTest : public AccountTest {
 protected:
  void SetUp() override {
    auto installed = testing::install_oidc_provider(VELMORIN_OIDC_PROVIDER_PREFIX);
    if (!installed)
      GTEST_SKIP() << testing::kOidcProviderPackage
                   << " could not be installed from the npm registry, so the sign-in is not tried against "
                      "it: "
                   << installed.error();
    peer_.emplace(VELMORIN_OIDC_PROVIDER_PREFIX, host(), kClientId,
                  std::vector<std::uint16_t>(kSignInPorts.begin(), kSignInPorts.end()));
    IdentitySettings settings = identity_settings();
    settings.identity_domain = fmt::format("{}:{}", kDomain, peer_->port());
    settings.production_client_id = kClientId;
    settings.connect_address = "127.0.0.1";
    settings.extra_ca_file = peer_->ca_file();
    set_identity_settings(std::move(settings));
  }

  static std::string host() { return fmt::format("{}.{}", kProductSlug, kDomain); }
  std::string issuer() const { return fmt::format("https://{}:{}/oauth", host(), peer_->port()); }

  // The stored session is this issuer's, with this refresh token.
  void expect_stored_session(const std::string& refresh_token) const {
    auto stored = load_session();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->first.account, "velmorin");
    EXPECT_EQ(stored->first.issuer, issuer());
    EXPECT_EQ(stored->first.refresh_token, refresh_token);
  }

  // What the test keeps of a started sign-in, what the tab saw, and what the sign-in came to.
  struct SignIn {
    IssuerEndpoints endpoints;
    std::string authorize_url;
    std::string redirect_uri;
    std::string state;
    std::string code_verifier;
    TabVisit tab;
    std::expected<AccountState, std::string> result;
  };

  SignIn sign_in(std::optional<std::string> login_hint = std::nullopt) {
    auto pending = begin_authorization(AccountIssuer{}, std::move(login_hint));
    SignIn sign_in;
    if (!pending) {
      sign_in.result = std::unexpected("the sign-in did not start: " + pending.error());
      return sign_in;
    }
    sign_in.endpoints = pending->endpoints;
    sign_in.authorize_url = pending->authorize_url;
    sign_in.redirect_uri = pending->redirect_uri;
    sign_in.state = pending->state;
    sign_in.code_verifier = pending->code_verifier;
    auto waiting = std::async(std::launch::async, [p = std::move(*pending)]() mutable {
      return await_sign_in_redirect(std::move(p), std::chrono::seconds(30));
    });
    sign_in.tab = visit_as_tab(sign_in.authorize_url, host(), peer_->port(), peer_->ca_file());
    sign_in.result = waiting.get();
    return sign_in;
  }

  std::optional<OpenIdProviderPeer> peer_;
};

TEST_F(OpenIdInteropTest, SignsInWithPkceThenRefreshesWithTheRotatedToken) {
  // A "+" in the hint shows whether our query encoding survives the
  // provider's decoding (unencoded, it would arrive as a blank).
  SignIn signed_in = sign_in("ada+interop@interop.test");
  ASSERT_TRUE(signed_in.result) << signed_in.result.error();

  // Discovery found the provider's own endpoints under its issuer.
  EXPECT_TRUE(signed_in.endpoints.authorize.starts_with(issuer() + "/")) << signed_in.endpoints.authorize;
  EXPECT_TRUE(signed_in.endpoints.token.starts_with(issuer() + "/")) << signed_in.endpoints.token;

  // The provider read the authorization request as we meant it.
  const auto authorizations = peer_->requests("authorization");
  ASSERT_EQ(authorizations.size(), 1u);
  EXPECT_EQ(authorizations[0].at("client_id"), kClientId);
  EXPECT_EQ(authorizations[0].at("redirect_uri"), signed_in.redirect_uri);
  EXPECT_EQ(authorizations[0].at("scope"), "openid profile email");
  EXPECT_EQ(authorizations[0].at("code_challenge_method"), "S256");
  EXPECT_EQ(authorizations[0].at("login_hint"), "ada+interop@interop.test");

  // The tab went through the provider's pages to our listener, which answered it.
  EXPECT_EQ(signed_in.tab.error, "");
  EXPECT_GE(signed_in.tab.redirects, 3) << "login and consent should have been passed through";
  EXPECT_TRUE(signed_in.tab.address.starts_with(signed_in.redirect_uri + "?")) << signed_in.tab.address;
  EXPECT_EQ(query_value(signed_in.tab.address, "state"), signed_in.state);
  EXPECT_EQ(signed_in.tab.status, 200);
  EXPECT_NE(signed_in.tab.body.find("Signed in to Velmorin"), std::string::npos) << signed_in.tab.body;

  // The provider checked the verifier against the challenge before it gave tokens.
  const auto after_sign_in = peer_->requests("token");
  ASSERT_EQ(after_sign_in.size(), 1u);
  EXPECT_EQ(after_sign_in[0].at("grant_type"), "authorization_code");
  EXPECT_EQ(after_sign_in[0].at("code_verifier"), signed_in.code_verifier);
  EXPECT_EQ(after_sign_in[0].at("status"), 200);

  const AccountState& account = *signed_in.result;
  EXPECT_EQ(account.issuer, AccountIssuer{});
  EXPECT_EQ(account.id, "interop-account-1");
  EXPECT_EQ(account.email, "ada@interop.test");
  EXPECT_EQ(account.display_name, "Ada Interop");
  EXPECT_FALSE(account.access_token.empty());
  ASSERT_FALSE(account.refresh_token.empty());
  EXPECT_GE(account.expires_at, unix_now() + 3000);
  EXPECT_EQ(account.storage, SessionStorage::File);
  expect_stored_session(account.refresh_token);

  // Each refresh spends the stored token; the provider rotates it and refuses
  // a spent one, so the second refresh works only if the first stored the new one.
  std::string access_token = account.access_token;
  std::string refresh_token = account.refresh_token;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(fmt::format("refresh {}", round));
    RefreshOutcome outcome = refresh_access_token();
    ASSERT_TRUE(std::holds_alternative<AccountState>(outcome))
        << (std::holds_alternative<std::string>(outcome) ? std::get<std::string>(outcome) : "no session");
    const AccountState& refreshed = std::get<AccountState>(outcome);
    EXPECT_EQ(refreshed.id, account.id);
    EXPECT_EQ(refreshed.email, account.email);
    EXPECT_NE(refreshed.access_token, access_token);
    EXPECT_NE(refreshed.refresh_token, refresh_token);
    EXPECT_GE(refreshed.expires_at, unix_now() + 3000);
    expect_stored_session(refreshed.refresh_token);
    access_token = refreshed.access_token;
    refresh_token = refreshed.refresh_token;
  }
  const auto requests = peer_->requests("token");
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].at("grant_type"), "refresh_token");
    EXPECT_EQ(requests[i].at("status"), 200);
  }
}

TEST_F(OpenIdInteropTest, ARefusalAtTheProviderEndsTheSignInWithItsError) {
  peer_->deny_sign_ins();
  SignIn refused = sign_in();
  ASSERT_FALSE(refused.result);
  EXPECT_EQ(refused.result.error(), "sign-in error: access_denied");
  EXPECT_EQ(query_value(refused.tab.address, "state"), refused.state);
  EXPECT_EQ(refused.tab.status, 400);
  EXPECT_TRUE(peer_->requests("token").empty());
  EXPECT_FALSE(load_session());
}

}  // namespace
}  // namespace velmorin
