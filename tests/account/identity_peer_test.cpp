// Sign-in, refresh, sign-up and sign-out against the project's identity peer,
// over HTTPS, with the real loopback redirect. The test plays the browser tab:
// it asks for the authorization page and carries its redirect to the listener.
#include "peers/identity/identity_peer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "test_support/ipv6_loopback.h"
#include "account/authorization.h"
#include "account/callback.h"
#include "account/sign_up.h"
#include "account/tokens.h"
#include "account_fixture.h"
#include "net/loopback_listener.h"
#include "profile/audit_log.h"

namespace velmorin {
namespace {

using testing::IdentityPeer;
using testing::PeerIdentitySettings;

IdentityPeer& peer() {
  static IdentityPeer shared;
  return shared;
}

// The redirect target the identity page sends the tab to; empty (after a failed check) when there is none.
std::string authorization_redirect(const std::string& authorize_url) {
  auto client = identity_client(authorize_url, std::chrono::seconds(10));
  EXPECT_TRUE(client);
  if (!client) return {};
  auto response = client->send(HttpRequest{"GET", authorize_url, {}, {}});
  EXPECT_TRUE(response) << response.error().display();
  if (!response) return {};
  EXPECT_EQ(response->status(), 302);
  return response->read_body().value_or("");
}

// What a tab visiting `target` on the listener's port gets back (the status line).
std::string visit_loopback(std::uint16_t port, std::string_view target) {
  auto reply =
      exchange_loopback_request(port, fmt::format("GET {} HTTP/1.1\r\nHost: localhost\r\n\r\n", target),
                                std::chrono::seconds(5), std::chrono::seconds(10));
  std::string line = reply.value_or("(no reply)");
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

std::uint16_t port_of(const std::string& redirect_uri) {
  return static_cast<std::uint16_t>(std::stoi(redirect_uri.substr(redirect_uri.rfind(':') + 1)));
}

// What the test keeps of a started sign-in: the page to visit and where it leads.
struct Started {
  std::string authorize_url;
  std::string redirect_uri;
};

// What the tab asks the listener for when it follows the authorization page: the redirect's path and query.
std::string callback_target(const Started& copy) {
  const std::string redirect = authorization_redirect(copy.authorize_url);
  const std::size_t path_at = copy.redirect_uri.size() - std::string_view("/callback").size();
  return redirect.size() > path_at ? redirect.substr(path_at) : "/callback";
}

// What a refresh ended with, for a failure's message.
std::string outcome_text(const RefreshOutcome& outcome) {
  if (const auto* error = std::get_if<std::string>(&outcome)) return *error;
  return std::holds_alternative<AccountState>(outcome) ? "(refreshed)" : "(no session)";
}

class IdentityPeerTest : public AccountTest {
 protected:
  void SetUp() override { peer().set_config(JsonValue::object()); }

  // Starts a sign-in and waits for its redirect on another thread.
  std::future<std::expected<AccountState, std::string>> start(const AccountIssuer& issuer,
                                                              std::optional<std::string> hint,
                                                              Started* copy) {
    auto pending = begin_authorization(issuer, std::move(hint));
    EXPECT_TRUE(pending) << pending.error();
    if (!pending) return {};
    copy->authorize_url = pending->authorize_url;
    copy->redirect_uri = pending->redirect_uri;
    return std::async(std::launch::async, [p = std::move(*pending)]() mutable {
      return await_sign_in_redirect(std::move(p), std::chrono::seconds(20));
    });
  }

  // A whole sign-in: the tab follows the authorization page to the listener.
  AccountState sign_in(const AccountIssuer& issuer = {}) {
    Started copy;
    auto result = start(issuer, std::nullopt, &copy);
    EXPECT_EQ(visit_loopback(port_of(copy.redirect_uri), callback_target(copy)), "HTTP/1.1 200 OK");
    auto account = result.get();
    EXPECT_TRUE(account) << account.error();
    return account.value_or(AccountState{});
  }

  std::shared_ptr<FakeCredentialStore> store_ = use_fake_store();
  PeerIdentitySettings settings_{peer()};
};

TEST_F(IdentityPeerTest, SignInExchangesTheCodeAndStoresTheSession) {
  const AccountState account = sign_in();
  EXPECT_EQ(account.email, "ada@example.com");
  EXPECT_EQ(account.display_name, "Ada");
  EXPECT_EQ(account.permissions, (std::vector<std::string>{"read", "velmorin:sync"}));
  EXPECT_EQ(account.storage, SessionStorage::CredentialStore);
  EXPECT_GT(account.expires_at, 0u);
  EXPECT_EQ(store_->secrets["arko-refresh-token"], account.refresh_token);
  EXPECT_FALSE(account_page_state().status);
  EXPECT_EQ(account_page_state().picker.choice, "velmorin");
  EXPECT_TRUE(std::filesystem::exists(profile_file("signin.json")));
  const auto entries = read_audit_entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_TRUE(entries.front().detail.starts_with("Looked up velmorin on arko.test:"))
      << entries.front().detail;
  EXPECT_TRUE(entries.front().detail.ends_with(": found"));
}

TEST_F(IdentityPeerTest, RefreshRotatesTheTokenAndTheOldOneIsRefused) {
  const AccountState first = sign_in();
  auto refreshed = refresh_access_token();
  ASSERT_TRUE(std::holds_alternative<AccountState>(refreshed)) << outcome_text(refreshed);
  const AccountState& second = std::get<AccountState>(refreshed);
  EXPECT_NE(second.refresh_token, first.refresh_token);
  EXPECT_NE(second.access_token, first.access_token);
  EXPECT_EQ(store_->secrets["arko-refresh-token"], second.refresh_token);

  // The spent token no longer works; the stored session is left as it was.
  save_session(Stored{"velmorin", issuer_base_url(AccountIssuer{}), first.refresh_token});
  auto spent = refresh_access_token();
  ASSERT_TRUE(std::holds_alternative<std::string>(spent));
  EXPECT_TRUE(std::get<std::string>(spent).starts_with("token endpoint 400 Bad Request: "))
      << std::get<std::string>(spent);
  EXPECT_EQ(store_->secrets["arko-refresh-token"], first.refresh_token);
}

// Whether `done` holds within `limit`, looked at every few milliseconds.
bool holds_within(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::size_t refresh_requests() {
  std::size_t count = 0;
  for (const auto& request : peer().requests())
    if (request["body"].get<std::string>().starts_with("grant_type=refresh_token")) ++count;
  return count;
}

TEST_F(IdentityPeerTest, ConcurrentRefreshesShareOneRequest) {
  sign_in();
  // The peer holds the first refresh's answer, so that the others surely ask while it is in flight.
  TempDir gate;
  const auto release = gate.path() / "release";
  peer().set_config({{"hold_token_until", release.string()}});
  std::vector<std::future<RefreshOutcome>> runs;
  runs.push_back(std::async(std::launch::async, [] { return refresh_access_token(); }));
  ASSERT_TRUE(holds_within([] { return refresh_requests() == 1; }, std::chrono::seconds(60)))
      << "the first refresh did not reach the peer";
  std::atomic<int> asking = 0;
  for (int i = 0; i < 3; ++i)
    runs.push_back(std::async(std::launch::async, [&asking] {
      ++asking;
      return refresh_access_token();
    }));
  // A refresh that did not join the one in flight would reach the held peer:
  // give it time to, then let the answer go.
  ASSERT_TRUE(holds_within([&] { return asking == 3; }, std::chrono::seconds(60)));
  holds_within([] { return refresh_requests() > 1; }, std::chrono::seconds(2));
  ASSERT_TRUE(write_file_atomically(release, ""));

  std::set<std::string> tokens;
  for (auto& run : runs) {
    auto outcome = run.get();
    ASSERT_TRUE(std::holds_alternative<AccountState>(outcome)) << outcome_text(outcome);
    tokens.insert(std::get<AccountState>(outcome).refresh_token);
  }
  EXPECT_EQ(refresh_requests(), 1u);
  EXPECT_EQ(tokens.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<AccountState>(refresh_access_token()));
}

TEST_F(IdentityPeerTest, ARefreshInFlightCannotUndoASignOut) {
  sign_in();
  const std::uint64_t generation = session_generation();
  delete_session();
  EXPECT_FALSE(
      save_session_if_current(Stored{"velmorin", issuer_base_url(AccountIssuer{}), "late"}, generation));
  EXPECT_TRUE(store_->secrets.empty());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(refresh_access_token()));
}

TEST_F(IdentityPeerTest, ARefreshWithoutNewTokenKeepsTheStoredOne) {
  const AccountState first = sign_in();
  peer().set_config(JsonValue{{"no_refresh_token_on_refresh", true}});
  auto refreshed = refresh_access_token();
  ASSERT_TRUE(std::holds_alternative<AccountState>(refreshed));
  EXPECT_EQ(std::get<AccountState>(refreshed).refresh_token, first.refresh_token);
  EXPECT_EQ(store_->secrets["arko-refresh-token"], first.refresh_token);
}

TEST_F(IdentityPeerTest, TokensGoOnlyToTheirIssuer) {
  // A development session refreshes at the development host, never at the
  // identity service, even when its account word says otherwise.
  Started copy;
  auto result = start(AccountIssuer{AccountIssuerKind::Sandbox, {}}, testing::kPeerDevCode, &copy);
  visit_loopback(port_of(copy.redirect_uri), callback_target(copy));
  auto account = result.get();
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->issuer.kind, AccountIssuerKind::Sandbox);
  peer().set_config(JsonValue::object());
  save_session(Stored{"velmorin", issuer_base_url(account->issuer), account->refresh_token});
  ASSERT_TRUE(std::holds_alternative<AccountState>(refresh_access_token()));
  for (const auto& request : peer().requests())
    EXPECT_TRUE(request["host"].get<std::string>().starts_with(testing::kPeerDevHost)) << request.dump();

  // A product session stored for another host of the identity service is
  // refreshed at that host, with the product's client, and nowhere else.
  const std::string acme_host = "acme." + identity_settings().identity_domain;
  const std::string acme = "https://" + acme_host + "/oauth";
  save_session(Stored{"velmorin", acme, account->refresh_token});
  peer().set_config(JsonValue::object());
  const RefreshOutcome at_acme = refresh_access_token();
  const auto* acme_error = std::get_if<std::string>(&at_acme);
  EXPECT_FALSE(acme_error && acme_error->find("doesn't sign in to") != std::string::npos) << *acme_error;
  bool asked_acme = false;
  for (const auto& request : peer().requests()) {
    EXPECT_TRUE(request["host"].get<std::string>().starts_with(acme_host)) << request.dump();
    asked_acme |= request["host"].get<std::string>().starts_with(acme_host);
  }
  EXPECT_TRUE(asked_acme) << "the session was not refreshed at its host";

  peer().set_config(JsonValue::object());
  save_session(Stored{"org", acme, "x"});
  EXPECT_EQ(outcome_text(refresh_access_token()),
            "this build has no Velmorin client for acme." + identity_settings().identity_domain);
  EXPECT_TRUE(peer().requests().empty());
}

TEST_F(IdentityPeerTest, TamperedCallbacksChangeNothing) {
  Started copy;
  auto result = start(AccountIssuer{}, "ada@example.com", &copy);
  EXPECT_TRUE(copy.authorize_url.ends_with("&login_hint=ada%40example.com"));
  const std::uint16_t port = port_of(copy.redirect_uri);
  // A hostile page guesses: wrong state, an error without the state, a code without it.
  EXPECT_EQ(visit_loopback(port, "/callback?code=forged&state=guess"), "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(visit_loopback(port, "/callback?error=access_denied&state=guess"), "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(visit_loopback(port, "/callback?error=access_denied"), "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(visit_loopback(port, "/favicon.ico"), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_TRUE(store_->secrets.empty());
  // The real redirect still completes the sign-in.
  EXPECT_EQ(visit_loopback(port, callback_target(copy)), "HTTP/1.1 200 OK");
  ASSERT_TRUE(result.get());
  EXPECT_FALSE(store_->secrets.empty());
  // The listener took one callback and closed.
  EXPECT_FALSE(exchange_loopback_request(port, "GET / HTTP/1.1\r\n\r\n", std::chrono::seconds(1),
                                         std::chrono::seconds(1)));
}

// A connection that sends nothing is answered "Not Found" once its read has
// run out of time, and the wait goes on to the real redirect.
TEST_F(IdentityPeerTest, ASilentConnectionIsAnsweredAndTheWaitGoesOn) {
  Started copy;
  auto result = start(AccountIssuer{}, std::nullopt, &copy);
  const std::uint16_t port = port_of(copy.redirect_uri);
  const auto connected = std::chrono::steady_clock::now();
  auto silent = connect_loopback_connection(port, std::chrono::seconds(5), std::chrono::seconds(20));
  ASSERT_TRUE(silent) << silent.error().display();
  std::string reply;
  for (;;) {
    auto line = silent->read_line();
    ASSERT_TRUE(line) << line.error().display() << " after: " << reply;
    if (!*line) break;
    reply += **line + "\n";
  }
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 404 Not Found\r\n")) << reply;
  EXPECT_TRUE(reply.ends_with("\r\nNot Found\n")) << reply;
  // The listener gave the peer its whole time to speak first.
  EXPECT_GE(std::chrono::steady_clock::now() - connected, std::chrono::milliseconds(2900));
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(visit_loopback(port, callback_target(copy)), "HTTP/1.1 200 OK");
  EXPECT_TRUE(result.get());
}

TEST_F(IdentityPeerTest, ADeniedSignInEndsWithTheError) {
  peer().set_config(JsonValue{{"deny", true}});
  Started copy;
  auto result = start(AccountIssuer{}, std::nullopt, &copy);
  EXPECT_EQ(visit_loopback(port_of(copy.redirect_uri), callback_target(copy)), "HTTP/1.1 400 Bad Request");
  auto account = result.get();
  ASSERT_FALSE(account);
  EXPECT_EQ(account.error(), "sign-in error: access_denied");
  EXPECT_EQ(account_page_state().status,
            (AccountStatus{AccountStatusKind::Error, "Sign-in didn't finish: sign-in error: access_denied"}));
}

TEST_F(IdentityPeerTest, AFailedExchangeStillShowedTheSignedInPage) {
  peer().set_config(JsonValue{{"token_status", 400}});
  Started copy;
  auto result = start(AccountIssuer{}, std::nullopt, &copy);
  EXPECT_EQ(visit_loopback(port_of(copy.redirect_uri), callback_target(copy)), "HTTP/1.1 200 OK");
  auto account = result.get();
  ASSERT_FALSE(account);
  EXPECT_EQ(account.error(), "token endpoint 400 Bad Request: {\"error\": \"scripted\"}");
  EXPECT_TRUE(store_->secrets.empty());
}

TEST_F(IdentityPeerTest, TheAccountRecordIsReadWithoutItsQueryWhenRefused) {
  peer().set_config(JsonValue{{"me_refuse_query", true}});
  EXPECT_EQ(sign_in().email, "ada@example.com");
  int me = 0;
  for (const auto& request : peer().requests())
    if (request["path"].get<std::string>().starts_with("/api/v1/me/")) ++me;
  EXPECT_EQ(me, 2);
}

TEST_F(IdentityPeerTest, OrganizationsAreLookedUpThenRefused) {
  ASSERT_TRUE(resolve_sign_in_choice("org:acme"));
  auto refused = begin_authorization(AccountIssuer{AccountIssuerKind::Org, "acme"}, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Velmorin isn't available for acme yet.")) << refused.error();
  ASSERT_TRUE(account_page_state().status);
  EXPECT_EQ(account_page_state().status->kind, AccountStatusKind::Info);
  auto picker = read_file(profile_file("signin.json"));
  ASSERT_TRUE(picker);
  EXPECT_EQ(read_picker(*picker), (Picker{"org", "acme"}));

  auto missing = begin_authorization(AccountIssuer{AccountIssuerKind::Org, "nobody"}, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("There's no organization called nobody on ")) << missing.error();
}

TEST_F(IdentityPeerTest, DiscoveryDocumentsAreChecked) {
  const std::string base = "https://acme." + identity_settings().identity_domain;
  struct Case {
    JsonValue document;
    std::string error_part;
  } cases[] = {
      {JsonValue{{"issuer", base + "/oauth//"},
                 {"authorization_endpoint", base + "/a"},
                 {"token_endpoint", base + "/t"}},
       ""},
      {JsonValue{{"issuer", "https://ACME." + identity_settings().identity_domain + "/oauth"},
                 {"authorization_endpoint", base + "/a"},
                 {"token_endpoint", base + "/t"}},
       "answered for another issuer"},
      {JsonValue{{"issuer", base + "/oauth"},
                 {"authorization_endpoint", base + "x.evil/a"},
                 {"token_endpoint", base + "/t"}},
       "named a sign-in endpoint on another host"},
      {JsonValue{{"issuer", base + "/oauth"}, {"authorization_endpoint", base + "/a"}},
       "not a discovery document"},
  };
  for (const auto& c : cases) {
    peer().set_config(JsonValue{{"discovery", {{"acme", c.document}}}});
    auto endpoints = resolve_issuer(AccountIssuer{AccountIssuerKind::Org, "acme"});
    if (c.error_part.empty()) {
      EXPECT_TRUE(endpoints) << c.document.dump();
    } else {
      ASSERT_FALSE(endpoints) << c.document.dump();
      EXPECT_NE(endpoints.error().message.find(c.error_part), std::string::npos) << endpoints.error().message;
    }
  }
}

TEST_F(IdentityPeerTest, SignUpAnswersBecomeTheirTexts) {
  const std::string domain = identity_settings().identity_domain;
  struct Case {
    int status;
    JsonValue body;
    std::string text;
  } cases[] = {
      {400, "", "That email address wasn't accepted. Check it and try again."},
      {403, JsonValue{{"error", {{"code", "NO_SEATS"}}}}, "Velmorin accounts are full right now."},
      {403, JsonValue{{"error", {{"code", "SIGNUP_CLOSED"}}}},
       "Sign-up for Velmorin accounts isn't open right now."},
      {403, JsonValue{{"error", {{"code", "OTHER"}}}},
       domain + " couldn't complete that request. Try again later."},
      {403, "", domain + " couldn't complete that request. Try again later."},
      {429, "", "Too many new accounts from this network just now. Try again in an hour."},
      {302, "", domain + " answered HTTP 302. Try again later."},
  };
  for (const auto& c : cases) {
    peer().set_config(JsonValue{{"register", {{"status", c.status}, {"body", c.body}}}});
    auto pending = sign_up_and_begin(" ada@example.com ", "Ada");
    ASSERT_FALSE(pending) << c.status;
    EXPECT_EQ(pending.error(), c.text);
    EXPECT_EQ(account_page_state().status, (AccountStatus{AccountStatusKind::Error, c.text}));
    EXPECT_EQ(read_audit_entries().back().detail,
              fmt::format(
                  "Asked velmorin.{} to create a Velmorin account (POST /api/v1/auth/register/): failed, {}",
                  domain, c.text));
  }
}

TEST_F(IdentityPeerTest, SignUpCreatesThenSignsIn) {
  peer().set_config(JsonValue{{"register", {{"status", 201}, {"body", ""}}}});
  auto pending = sign_up_and_begin("  ada@example.com ", " Ada ");
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_TRUE(pending->authorize_url.ends_with("&login_hint=ada%40example.com"));
  const auto requests = peer().requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front()["body"], R"({"display_name":"Ada","email":"ada@example.com"})");
  ASSERT_TRUE(account_page_state().status);
  EXPECT_EQ(account_page_state().status->kind, AccountStatusKind::Info);
}

TEST_F(IdentityPeerTest, SignUpRefusesBadAddressesWithoutAsking) {
  for (std::string_view email : {"ada @example.com", "ada.example.com", "@example.com", "ada@example",
                                 "ada@.example.com", "ada@example.com.", "ada\xC2\xA0@example.com", ""}) {
    auto pending = sign_up_and_begin(email, "");
    ASSERT_FALSE(pending) << email;
    EXPECT_EQ(pending.error(), "Enter the email address to use for your Velmorin account.");
  }
  EXPECT_TRUE(peer().requests().empty());
  EXPECT_TRUE(read_audit_entries().empty());
}

TEST_F(IdentityPeerTest, TheDevelopmentCodeSkipsRegistration) {
  auto pending = sign_up_and_begin(testing::kPeerDevCode, "");
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_EQ(pending->issuer.kind, AccountIssuerKind::Sandbox);
  EXPECT_TRUE(peer().requests().empty());
}

// Programs holding sign-in ports on [::1] alone: "localhost" in the redirect
// could reach them, so those ports are skipped, and with every one of them
// held no sign-in starts.
TEST_F(IdentityPeerTest, APortHeldOnTheIpv6LoopbackIsSkipped) {
  std::vector<int> squatters;
  std::set<std::uint16_t> held;
  const auto squat = [&](std::uint16_t port) {
    if (const int fd = listen_on_ipv6_loopback(port); fd >= 0) {
      squatters.push_back(fd);
      held.insert(port);
    }
  };
  // Another program may hold a port for a while (a client's end of a
  // connection on [::1] stays in TIME_WAIT for a minute), so the ports are
  // asked for again until enough are held; the rule is that no port held on
  // [::1] is chosen, whichever are held.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(75);
  for (;;) {
    for (std::size_t i = 1; i < kSignInPorts.size(); ++i)
      if (!held.contains(kSignInPorts[i])) squat(kSignInPorts[i]);
    if (held.size() >= 12u || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_GE(held.size(), 12u) << "too few sign-in ports could be held on [::1]";
  int started = 0;
  for (int round = 0; round < 4; ++round) {  // the picker shuffles: a few rounds
    auto pending = begin_authorization(AccountIssuer{}, std::nullopt);
    if (!pending) continue;  // every port left was in use elsewhere
    ++started;
    const std::uint16_t chosen = pending->listener.port();
    EXPECT_FALSE(held.contains(chosen)) << "port " << chosen << " is held on [::1]";
    EXPECT_EQ(pending->redirect_uri, fmt::format("http://localhost:{}/callback", chosen));
  }
  EXPECT_GT(started, 0) << "no sign-in started with a port free on both loopbacks";
  squat(kSignInPorts[0]);
  if (held.size() == kSignInPorts.size()) EXPECT_FALSE(begin_authorization(AccountIssuer{}, std::nullopt));
  for (int fd : squatters) ::close(fd);
}

TEST_F(IdentityPeerTest, AllPortsTakenFailsWithoutTouchingThePicker) {
  std::vector<LoopbackListener> held;
  for (std::uint16_t port : kSignInPorts)
    if (auto listener = LoopbackListener::open(port)) held.push_back(std::move(*listener));
  // A port this test could not take is held by someone else: it is busy all the same.
  auto pending = begin_authorization(AccountIssuer{}, std::nullopt);
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error(), "All Velmorin sign-in ports are busy \u2014 close other apps and try again.");
  EXPECT_FALSE(std::filesystem::exists(profile_file("signin.json")));
}

}  // namespace
}  // namespace velmorin
