// Signing in to an account from about:account in the whole shell on the real
// engine, under a virtual display, against the project's identity peer. The
// engine reaches the peer's made-up host names through a CONNECT proxy on
// loopback and trusts the peer's certificate for those names only; the
// browser's own client reaches it through the identity settings. Controls are
// pressed with real clicks where the page itself lays them out, and the
// authorization page's redirect reaches the real loopback listener.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "account/session_store.h"
#include "account/sign_in_state.h"
#include "base/files.h"
#include "base/json.h"
#include "in_process_shell.h"
#include "peers/identity/identity_peer.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/gtk_web_engine.h"
#include "profile/audit_log.h"
#include "screen_input.h"
#include "shell/core/shell_state.h"
#include "shell/main/event_router.h"
#include "shell/main/startup.h"
#include "shell/tabs/navigation.h"
#include "shell/tabs/tabs.h"
#include "sync/sync_controller.h"
#include "sync/sync_round.h"
#include "test_support/loopback_connect_proxy.h"
#include "test_support/loopback_http_server.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;
using testing::IdentityPeer;
using testing::kPeerDevCode;
using testing::kPeerDevHost;
using testing::kPeerDomain;
using testing::PeerIdentitySettings;

constexpr int kContentTop = 84;  // the chrome's bars end here

// The credential store a desktop's Secret Service would be: what the session
// leaves in it is looked at after each step.
class MemoryCredentialStore final : public CredentialStore {
 public:
  Result<std::string> read(const std::string& user) override {
    std::lock_guard lock(mutex_);
    auto found = secrets_.find(user);
    if (found == secrets_.end()) return fail("no secret for " + user);
    return found->second;
  }
  Status write(const std::string& user, const std::string& secret) override {
    std::lock_guard lock(mutex_);
    secrets_[user] = secret;
    return ok();
  }
  Status remove(const std::string& user) override {
    std::lock_guard lock(mutex_);
    secrets_.erase(user);
    return ok();
  }
  std::map<std::string, std::string> secrets() {
    std::lock_guard lock(mutex_);
    return secrets_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
};

class AccountSignIn : public e2e::InProcessShellTest {
 protected:
  void SetUp() override {
    ::setenv("LOCALAPPDATA", home_.path().c_str(), 1);
    ::unsetenv("VELMORIN_NO_KEYSTORE");
    // The cloud profile of the account stays on loopback, where nothing answers.
    ::setenv("VELMORIN_PROFILE_STORE", "http://127.0.0.1:9", 1);
    ASSERT_TRUE(create_dirs(profile()));
    ASSERT_TRUE(write_file_atomically(profile() / "prefs.json", R"({"warn_on_close": false})"));
    peer_.set_config(JsonValue::object());

    ASSERT_NO_FATAL_FAILURE(start_shell([&] { install_credential_store(store_); }));
    ASSERT_NO_FATAL_FAILURE(route_engine_to_peer());
    ASSERT_NO_FATAL_FAILURE(lay_out_window());
  }

  void TearDown() override {
    InProcessShellTest::TearDown();
    install_credential_store(nullptr);
  }

  // The profile's pages reach every name through the proxy, except the
  // loopback names the sign-in redirect and the test's own pages use; the
  // peer's certificate is trusted for the peer's names and nothing else.
  void route_engine_to_peer() {
    ASSERT_NO_FATAL_FAILURE(route_through_proxy(proxy_.url(), {"localhost", "127.0.0.1"}));
    ASSERT_NO_FATAL_FAILURE(trust_certificate_for(
        peer_.server_certificate_file(),
        {std::string("velmorin.") + kPeerDomain, std::string("acme.") + kPeerDomain, kPeerDevHost}));
  }

  std::filesystem::path profile() const { return home_.path() / "Velmorin"; }
  std::uint32_t active_tab() const { return shell_.state->window.active_tab; }
  // "velmorin.arko.test:<port>" and the like, as the browser names the peer's hosts.
  std::string peer_host(const std::string& name) const { return name + ":" + std::to_string(peer_.port()); }
  std::string peer_domain() const { return peer_host(kPeerDomain); }

  // A script's value in a tab's page (as JSON text), once it answered.
  std::optional<std::string> evaluate_in(WebView& view, const std::string& script) {
    auto result = std::make_shared<std::optional<Result<std::string>>>();
    view.evaluate_script(script, ScriptWorld::Page,
                         [result](Result<std::string> r) { *result = std::move(r); });
    run_until([&] { return result->has_value(); }, 10s);
    if (!result->has_value() || !**result) return std::nullopt;
    return ***result;
  }
  // The text of the first element that matches, in the active tab's page.
  std::string text_of(const std::string& selector) {
    Tab* shown = tab(active_tab());
    if (!shown || !shown->webview) return {};
    const auto text =
        evaluate_in(*shown->webview, "(function(){var e=document.querySelector(" + quote_json(selector) +
                                         ");return e?e.textContent:'';})()");
    if (!text) return {};
    const auto value = parse_json_strict(*text);
    return value && value->is_string() ? value->get<std::string>() : std::string();
  }
  static std::string quote_json(const std::string& text) { return write_json_compact(JsonValue(text)); }

  // Opens about:account in the active tab and waits until its Continue button is drawn.
  void open_account_page() {
    // As the address bar would, once the first page and the bar are there.
    ASSERT_TRUE(run_until([&] { return !text_of("body").empty(); })) << "the new-tab page is not drawn";
    ASSERT_NO_FATAL_FAILURE(wait_for_address_field());
    navigate_tab(state(), active_tab(), "about:account");
    ASSERT_TRUE(run_until([&] { return control_box("#go").has_value(); })) << "about:account is not drawn";
  }

  struct Box {
    int x, y, width, height;
  };
  // Where a control of the active tab's page is drawn, as the page lays it out
  // (scrolled into view first: the page may be taller than the window).
  std::optional<Box> control_box(const std::string& selector) {
    Tab* shown = tab(active_tab());
    if (!shown || !shown->webview) return std::nullopt;
    const auto answer =
        evaluate_in(*shown->webview,
                    "(function(){var e=document.querySelector(" + quote_json(selector) +
                        ");if(!e)return '';e.scrollIntoView({block:'nearest'});var r=e.getBoundingClientRect();if(r.width<=0||r.height<=0)"
                        "return '';return [r.left,r.top,r.width,r.height].map(Math.round).join(' ');})()");
    Box box{};
    if (!answer ||
        std::sscanf(answer->c_str(), "\"%d %d %d %d\"", &box.x, &box.y, &box.width, &box.height) != 4)
      return std::nullopt;
    return box;
  }
  // A real click in the middle of a control of the active tab's page.
  void click(const std::string& selector) {
    std::optional<Box> box;
    ASSERT_TRUE(run_until([&] { return (box = control_box(selector)).has_value(); }, 30s))
        << "the page shows no " << selector;
    std::optional<std::pair<int, int>> window;
    ASSERT_TRUE(run_until([&] { return (window = main_window_position()).has_value(); }, 10s));
    ASSERT_EQ(e2e::run_xdotool(
                  display_.name(),
                  {"mousemove", "--sync", std::to_string(window->first + box->x + box->width / 2),
                   std::to_string(window->second + kContentTop + box->y + box->height / 2), "click", "1"}),
              0);
  }
  // Clicks into a field, selects what it holds and types the text key by
  // key, each once the page has the one before: keys typed while the loop
  // does not run reach the page only in part.
  void type_into(const std::string& selector, const std::string& text) {
    ASSERT_NO_FATAL_FAILURE(click(selector));
    const std::string focused =
        "document.activeElement===document.querySelector(" + quote_json(selector) + ")";
    ASSERT_TRUE(run_until([&] { return evaluate_in(*tab(active_tab())->webview, focused) == "true"; }, 10s))
        << selector << " did not take the focus from a click";
    ASSERT_EQ(e2e::run_xdotool(display_.name(), {"key", "--clearmodifiers", "ctrl+a"}), 0);
    const std::string read_value = "document.querySelector(" + quote_json(selector) + ").value";
    std::string held;
    for (std::size_t typed = 1; typed <= text.size(); ++typed) {
      ASSERT_EQ(e2e::run_xdotool(display_.name(), {"type", text.substr(typed - 1, 1)}), 0);
      ASSERT_TRUE(run_until(
          [&] {
            held = evaluate_in(*tab(active_tab())->webview, read_value).value_or("");
            return held == quote_json(text.substr(0, typed));
          },
          10s))
          << selector << " holds " << held;
    }
  }
  // The browser's window (the only one on this display).
  std::optional<std::pair<int, int>> main_window_position() {
    return e2e::window_position_by_title_end(display_.name(), "Velmorin");
  }

  std::vector<std::string> audit_details() {
    std::vector<std::string> found;
    for (AuditEntry& entry : read_audit_entries())
      if (entry.kind == "arko") found.push_back(std::move(entry.detail));
    return found;
  }
  bool audit_has(const std::string& detail) {
    const auto details = audit_details();
    return std::find(details.begin(), details.end(), detail) != details.end();
  }
  // The peer's logged requests for a path (without its query) on one of its hosts.
  std::vector<JsonValue> peer_requests(const std::string& host, const std::string& path) {
    std::vector<JsonValue> found;
    for (JsonValue& request : peer_.requests()) {
      const std::string target = request.value("path", std::string());
      if (request.value("host", std::string()) == host && target.substr(0, target.find('?')) == path)
        found.push_back(std::move(request));
    }
    return found;
  }

  // What the chrome's account button says, from the chrome page itself.
  std::string account_button_title() {
    const auto title = evaluate_in(*state().window.chrome, "document.getElementById('btn-account').title");
    return title.value_or("");
  }
  // The chrome's account button comes to have this title (a quoted JSON
  // text); the chrome takes the shell's change in its own time.
  bool account_button_says(const std::string& title) {
    return run_until([&] { return account_button_title() == title; });
  }
  bool account_badge_shows(const std::string& letter) {
    return evaluate_in(*state().window.chrome,
                       "(function(){var b=document.querySelector('#btn-account .badge');"
                       "return !b.hidden&&b.textContent;})()") == quote_json(letter);
  }

  // What the shell, the peer and the proxy went through, for a failure's message.
  std::string story() {
    std::string out = "tabs:";
    for (const Tab& each : state().window.tabs) out += " " + each.url;
    out += "\nsign-in tab: " + (state().sign_in_tab ? std::to_string(*state().sign_in_tab) : "none");
    if (auto status = page_status()) out += "\nstatus: " + status->text;
    for (const std::string& detail : audit_details()) out += "\naudit: " + detail;
    for (const JsonValue& request : peer_.requests()) out += "\npeer: " + request.dump();
    for (const std::string& tunnel : proxy_.tunnels()) out += "\ntunnel: " + tunnel;
    return out;
  }

  bool nothing_stored() {
    return store_->secrets().empty() && !std::filesystem::exists(profile() / "session.json");
  }
  std::optional<AccountStatus> page_status() { return account_page_state().status; }

  TempDir home_;
  IdentityPeer peer_;
  PeerIdentitySettings peer_settings_{peer_};
  LoopbackConnectProxy proxy_;
  std::shared_ptr<MemoryCredentialStore> store_ = std::make_shared<MemoryCredentialStore>();
};

TEST_F(AccountSignIn, AClickOnTheAccountPageSignsInThroughTheRedirectAndSignOutForgetsIt) {
  ASSERT_NO_FATAL_FAILURE(open_account_page());
  EXPECT_TRUE(account_button_says("\"Sign in with Arko\"")) << account_button_title();
  ASSERT_NO_FATAL_FAILURE(click("#go"));

  ASSERT_TRUE(run_until([&] { return state().account.has_value(); })) << story();
  // The authorization page came from the peer's own host, through the engine.
  const std::string own_host = peer_host(std::string("velmorin.") + kPeerDomain);
  EXPECT_EQ(peer_requests(own_host, "/oauth/authorize").size(), 1u);
  const auto tunnels = proxy_.tunnels();
  EXPECT_NE(std::find(tunnels.begin(), tunnels.end(), own_host), tunnels.end());

  const AccountState& account = *state().account;
  EXPECT_EQ(account.email, "ada@example.com");
  EXPECT_EQ(account.issuer, AccountIssuer{});
  EXPECT_EQ(account.storage, SessionStorage::CredentialStore);
  EXPECT_FALSE(account.refresh_token.empty());
  // The session went to the credential store, not to a file.
  const auto secrets = store_->secrets();
  EXPECT_EQ(secrets.size(), 2u);
  EXPECT_TRUE(std::any_of(secrets.begin(), secrets.end(),
                          [&](const auto& entry) { return entry.second == account.refresh_token; }));
  EXPECT_FALSE(std::filesystem::exists(profile() / "session.json"));
  EXPECT_TRUE(audit_has("Signed in to Arko (" + own_host +
                        "): exchanged the sign-in code for tokens and read your account (/me)"));

  // The sign-in tab closed; the account page shows the account, and so does the chrome.
  EXPECT_FALSE(state().sign_in_tab);
  EXPECT_EQ(state().window.tabs.size(), 1u);
  EXPECT_EQ(tab(active_tab())->url, "about:account");
  ASSERT_TRUE(run_until([&] { return text_of(".acct").find("ada@example.com") != std::string::npos; }))
      << text_of("body");
  EXPECT_NE(text_of(".wrap").find("Signed in with Velmorin account."), std::string::npos);
  EXPECT_TRUE(account_button_says("\"Signed in: Ada\"")) << account_button_title();
  EXPECT_TRUE(account_badge_shows("A"));

  ASSERT_NO_FATAL_FAILURE(click("button.chip.danger"));
  ASSERT_TRUE(run_until([&] { return !state().account.has_value(); })) << "the Sign out button did nothing";
  EXPECT_TRUE(store_->secrets().empty());
  EXPECT_FALSE(std::filesystem::exists(profile() / "session.json"));
  EXPECT_TRUE(run_until([&] { return control_box("#go").has_value(); }))
      << "the page still shows the account";
  EXPECT_TRUE(account_button_says("\"Sign in with Arko\"")) << account_button_title();
  EXPECT_FALSE(account_badge_shows("A"));
}

// Sync rounds keep coming while the user is on the account page: one that
// changes nothing the page shows leaves its document alone, and a click on
// Sign out whose press and release have rounds between them still signs out.
TEST_F(AccountSignIn, SyncRoundsLeaveTheAccountPageAloneAndItsSignOutClickHolds) {
  ASSERT_NO_FATAL_FAILURE(open_account_page());
  ASSERT_NO_FATAL_FAILURE(click("#go"));
  ASSERT_TRUE(run_until([&] { return state().account.has_value(); })) << story();
  ASSERT_TRUE(run_until([&] { return text_of(".acct").find("ada@example.com") != std::string::npos; }));
  // A round the cloud profile refused, as the shell hears of one.
  const auto round_done = [&] {
    auto result = std::make_unique<SyncRoundResult>();
    result->account_key = hash_current_account(state().sync, *state().account).value_or("");
    result->outcome = std::unexpected(SyncError{sync_error::Conflict{}});
    state().proxy.post(user_event::SyncRoundDone{std::move(result)});
  };
  // Every event posted before it has been handled once this returns true.
  const auto handled_so_far = [&] {
    auto done = std::make_shared<bool>(false);
    platform_->loop().proxy().post([done] { *done = true; });
    return run_until([done] { return *done; }, 30s);
  };
  // The first refusal changes what the page says; later ones do not.
  round_done();
  ASSERT_TRUE(handled_so_far());
  ASSERT_TRUE(run_until([&] { return tab(active_tab())->ready; }));
  ASSERT_TRUE(run_until([&] { return control_box("button.chip.danger").has_value(); }));
  WebView& view = *tab(active_tab())->webview;
  ASSERT_EQ(evaluate_in(view, "window.__kept = 'still here', 1"), "1");
  for (int i = 0; i < 3; ++i) round_done();
  ASSERT_TRUE(handled_so_far());
  // A page drawn again would be loading still: the script would reach the
  // old document before the new one is in.
  ASSERT_TRUE(run_until([&] { return tab(active_tab())->ready; }));
  EXPECT_EQ(evaluate_in(view, "window.__kept || 'drawn again'"), "\"still here\"");

  std::optional<Box> box = control_box("button.chip.danger");
  ASSERT_TRUE(box);
  std::optional<std::pair<int, int>> window;
  ASSERT_TRUE(run_until([&] { return (window = main_window_position()).has_value(); }, 10s));
  ASSERT_EQ(e2e::run_xdotool(display_.name(),
                             {"mousemove", "--sync", std::to_string(window->first + box->x + box->width / 2),
                              std::to_string(window->second + kContentTop + box->y + box->height / 2),
                              "mousedown", "1"}),
            0);
  // The page has the press once its button is :active.
  ASSERT_TRUE(run_until([&] {
    return evaluate_in(view, "!!document.querySelector('button.chip.danger:active')") == "true";
  })) << "the press never reached the page";
  for (int i = 0; i < 3; ++i) round_done();
  ASSERT_TRUE(handled_so_far());
  ASSERT_EQ(e2e::run_xdotool(display_.name(), {"mouseup", "1"}), 0);
  EXPECT_TRUE(run_until([&] { return !state().account.has_value(); })) << "the click on Sign out was lost";
  EXPECT_TRUE(store_->secrets().empty());
}

TEST_F(AccountSignIn, ADeniedAuthorizationEndsTheSignInAndStoresNothing) {
  peer_.set_config(parse_json_strict(R"({"deny": true})").value());
  ASSERT_NO_FATAL_FAILURE(open_account_page());
  ASSERT_NO_FATAL_FAILURE(click("#go"));
  ASSERT_TRUE(run_until([&] { return audit_has("Arko sign-in failed: sign-in error: access_denied"); }));
  EXPECT_FALSE(state().account);
  EXPECT_TRUE(nothing_stored());
  EXPECT_EQ(page_status(),
            (AccountStatus{AccountStatusKind::Error, "Sign-in didn't finish: sign-in error: access_denied"}));
  // The sign-in tab closed and the page in front says why.
  EXPECT_FALSE(state().sign_in_tab);
  EXPECT_TRUE(run_until([&] {
    return text_of("#status") == "Sign-in didn't finish: sign-in error: access_denied";
  })) << text_of("body");
  EXPECT_TRUE(account_button_says("\"Sign in with Arko\"")) << account_button_title();
}

// A page of another site knows the sign-in ports and fires forged redirects
// at each of them while the real authorization page waits for the user: one
// with a stolen code and a wrong state, denials with a wrong or no state.
// None of them ends, denies or completes the sign-in; the user's own
// redirect still signs in.
TEST_F(AccountSignIn, ForgedRedirectsFromAPageChangeNothingAndTheRealOneStillSignsIn) {
  peer_.set_config(parse_json_strict(R"({"consent_page": true})").value());
  ASSERT_NO_FATAL_FAILURE(open_account_page());
  ASSERT_NO_FATAL_FAILURE(click("#go"));
  ASSERT_TRUE(run_until([&] {
    return state().sign_in_tab && tab(*state().sign_in_tab) && !tab(*state().sign_in_tab)->loading &&
           tab(*state().sign_in_tab)->title == "Allow Velmorin";
  })) << "the authorization page did not open";
  const std::uint32_t sign_in_tab = *state().sign_in_tab;

  LoopbackHttpServer site;
  site.set_answer("/forge",
                  {.body = "<!doctype html><script>"
                           "var ports=[8765,8931,9147,9613,17623,19271,24681,27509,33795,36217,41209,43867,"
                           "46531,48317,52189,54973];"
                           "var forged=['code=stolen&state=forged','error=access_denied&state=forged',"
                           "'error=access_denied','code=stolen&error=access_denied&state=',"
                           "'state=forged&state=&code=stolen'];var all=[];"
                           "ports.forEach(function(p){forged.forEach(function(q){"
                           "all.push(fetch('http://localhost:'+p+'/callback?'+q,{mode:'no-cors'}));});});"
                           "Promise.allSettled(all).then(function(r){"
                           "fetch('/done?'+r.filter(function(x){return x.status==='fulfilled'}).length);});"
                           "</script>"});
  const CreatedTab forger = create_content_webview(state(), site.url("/forge", "localhost"), false);
  ASSERT_TRUE(forger.created);
  ASSERT_TRUE(run_until([&] {
    const auto requests = site.requests();
    return std::any_of(requests.begin(), requests.end(),
                       [](const std::string& t) { return t.starts_with("/done?"); });
  })) << "the forging page did not finish";
  // Every forged redirect reached the listener (each was answered) and was ignored.
  std::string done;
  for (const std::string& target : site.requests())
    if (target.starts_with("/done?")) done = target.substr(6);
  EXPECT_GE(std::stoi(done), 5);
  EXPECT_FALSE(state().account);
  EXPECT_EQ(state().sign_in_tab, sign_in_tab);
  EXPECT_TRUE(tab(sign_in_tab));
  EXPECT_TRUE(nothing_stored());
  EXPECT_EQ(page_status(),
            (AccountStatus{AccountStatusKind::Info, "Finish signing in in the tab that opened."}));
  for (const std::string& detail : audit_details())
    EXPECT_FALSE(detail.starts_with("Arko sign-in failed")) << detail;
  EXPECT_TRUE(peer_requests(peer_host(std::string("velmorin.") + kPeerDomain), "/oauth/token").empty());

  // The user follows the authorization page's link: that redirect signs in.
  activate_tab(state(), sign_in_tab);
  const auto target = evaluate_in(*tab(sign_in_tab)->webview, "document.getElementById('allow').href");
  ASSERT_TRUE(target && parse_json_strict(*target)) << "the authorization page has no link";
  navigate_tab(state(), sign_in_tab, parse_json_strict(*target)->get<std::string>());
  ASSERT_TRUE(run_until([&] { return state().account.has_value(); })) << text_of("body") << "\n" << story();
  EXPECT_EQ(state().account->email, "ada@example.com");
  EXPECT_EQ(store_->secrets().size(), 2u);
}

TEST_F(AccountSignIn, AnOrganizationIsLookedUpOnItsOwnHost) {
  struct Case {
    std::string typed;
    std::string host;
    std::string status;
  };
  const std::string domain = peer_domain();
  const Case cases[] = {
      {"acme", "acme." + domain,
       "Velmorin isn't available for acme yet. acme is on " + domain +
           ", but Velmorin hasn't been published on " + domain + ", so there's no Velmorin sign-in for it."},
      {"Nosuch", "nosuch." + domain,
       "There's no organization called nosuch on " + domain + ". Check the name: it's the part before ." +
           domain + " in your organization's address."},
  };
  ASSERT_NO_FATAL_FAILURE(open_account_page());
  ASSERT_NO_FATAL_FAILURE(click(".choice[data-choice=\"org\"]"));
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(type_into("#org", c.typed));
    ASSERT_NO_FATAL_FAILURE(click("#go"));
    EXPECT_TRUE(run_until([&] { return text_of("#status") == c.status; }))
        << c.typed << ": " << text_of("#status");
    EXPECT_EQ(peer_requests(c.host, "/oauth/.well-known/openid-configuration").size(), 1u) << c.typed;
    // The refused organization keeps its choice on the page for the next try.
    EXPECT_EQ(account_page_state().picker.choice, "org");
  }
  EXPECT_FALSE(state().account);
  EXPECT_FALSE(state().sign_in_tab);
  EXPECT_TRUE(nothing_stored());
  EXPECT_TRUE(peer_requests(peer_host(std::string("acme.") + kPeerDomain), "/oauth/authorize").empty());
}

TEST_F(AccountSignIn, TheDevelopmentCodeSignsInWithTheDevelopmentProviderOnly) {
  ASSERT_NO_FATAL_FAILURE(open_account_page());
  ASSERT_NO_FATAL_FAILURE(type_into("#email", kPeerDevCode));
  ASSERT_NO_FATAL_FAILURE(click("#go"));
  ASSERT_TRUE(run_until([&] { return state().account.has_value(); })) << text_of("#status");
  EXPECT_EQ(state().account->issuer.kind, AccountIssuerKind::Sandbox);
  const std::string dev_host = peer_host(kPeerDevHost);
  EXPECT_EQ(peer_requests(dev_host, "/oauth/authorize/").size(), 1u);
  // Neither the code nor a token went to the browser's own accounts.
  for (const JsonValue& request : peer_.requests())
    EXPECT_EQ(request.value("host", std::string()), dev_host) << request.dump();
  EXPECT_TRUE(run_until([&] {
    return text_of(".wrap").find("Signed in with Peer Sandbox (development).") != std::string::npos;
  })) << text_of("body");
  EXPECT_TRUE(audit_has("Signed in to Arko (" + dev_host +
                        "): exchanged the sign-in code for tokens and read your account (/me)"));
}

// Each refusal of the registration is said on the page and starts no
// sign-in; an account that was created goes on to sign in with its address.
// A refusal of the sign-up, and what the account page says of it (after the
// registering host's name where `names_host` is set).
struct SignUpRefusal {
  const char* name;
  const char* answer;  // the peer's "register" setting
  const char* status;
  bool names_host = false;
};
const SignUpRefusal kSignUpRefusals[] = {
    {"NoSeats", R"({"status": 403, "body": {"error": {"code": "NO_SEATS"}}})",
     "Velmorin accounts are full right now."},
    {"AnUnknownCode", R"({"status": 403, "body": {"error": {"code": "SOMETHING_NEW"}}})",
     " couldn't complete that request. Try again later.", true},
    {"SignUpClosed", R"({"status": 403, "body": {"error": {"code": "SIGNUP_CLOSED"}}})",
     "Sign-up for Velmorin accounts isn't open right now."},
    {"NotJson", R"({"status": 403, "body": "<html>forbidden</html>"})",
     " couldn't complete that request. Try again later.", true},
    {"BadRequest", R"({"status": 400, "body": {}})", "That email address wasn't accepted. Check it and try again."},
    {"TooMany", R"({"status": 429, "body": {}})",
     "Too many new accounts from this network just now. Try again in an hour."},
    {"ServerError", R"({"status": 500, "body": {}})", " answered HTTP 500. Try again later.", true},
};
void PrintTo(const SignUpRefusal& refusal, std::ostream* out) { *out << refusal.name; }

// A test of each refusal: all in one would take minutes on a busy machine.
class SignUpRefused : public AccountSignIn, public ::testing::WithParamInterface<SignUpRefusal> {
 protected:
  // Signs up on the open account page while the peer refuses as `refusal`
  // says; the page shows why, and nothing goes on to the sign-in.
  void expect_refused(const SignUpRefusal& refusal) {
    const std::string status = refusal.names_host ? peer_domain() + refusal.status : refusal.status;
    const std::string own_host = peer_host(std::string("velmorin.") + kPeerDomain);
    const auto registered_before = peer_requests(own_host, "/api/v1/auth/register/").size();
    peer_.set_config(JsonValue{{"register", parse_json_strict(refusal.answer).value()}});
    ASSERT_NO_FATAL_FAILURE(click("#su-open"));
    ASSERT_NO_FATAL_FAILURE(type_into("#su-email", "ada@example.com"));
    ASSERT_NO_FATAL_FAILURE(type_into("#su-name", "Ada"));
    ASSERT_NO_FATAL_FAILURE(click("#su-go"));
    EXPECT_TRUE(run_until([&] {
      return audit_has("Arko sign-in failed: " + status) && text_of("#status") == status;
    })) << refusal.answer
        << ": " << text_of("#status");
    const auto registered = peer_requests(own_host, "/api/v1/auth/register/");
    ASSERT_EQ(registered.size(), registered_before + 1) << refusal.answer;
    EXPECT_EQ(registered.back().value("body", std::string()),
              R"({"display_name":"Ada","email":"ada@example.com"})");
    EXPECT_TRUE(peer_requests(own_host, "/oauth/authorize").empty()) << refusal.answer;
    EXPECT_FALSE(state().sign_in_tab) << refusal.answer;
  }
};

TEST_P(SignUpRefused, ShowsWhy) {
  ASSERT_NO_FATAL_FAILURE(open_account_page());
  expect_refused(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Refusals, SignUpRefused, ::testing::ValuesIn(kSignUpRefusals),
                         [](const ::testing::TestParamInfo<SignUpRefusal>& info) {
                           return std::string(info.param.name);
                         });

// After a refusal the same page signs up again, and signs in once the
// account is created.
TEST_F(SignUpRefused, ThenSignsInOnceTheAccountIsCreated) {
  ASSERT_NO_FATAL_FAILURE(open_account_page());
  ASSERT_NO_FATAL_FAILURE(expect_refused(kSignUpRefusals[0]));
  const std::string domain = peer_domain();
  const std::string own_host = peer_host(std::string("velmorin.") + kPeerDomain);
  peer_.set_config(parse_json_strict(R"({"register": {"status": 201, "body": {}}})").value());
  ASSERT_NO_FATAL_FAILURE(click("#su-open"));
  ASSERT_NO_FATAL_FAILURE(type_into("#su-email", "ada@example.com"));
  ASSERT_NO_FATAL_FAILURE(click("#su-go"));
  ASSERT_TRUE(run_until([&] { return state().account.has_value(); })) << text_of("#status");
  const auto authorized = peer_requests(own_host, "/oauth/authorize");
  ASSERT_EQ(authorized.size(), 1u);
  EXPECT_TRUE(authorized[0].value("path", std::string()).ends_with("&login_hint=ada%40example.com"));
  EXPECT_TRUE(audit_has(
      "Asked velmorin." + domain +
      " to create a Velmorin account (POST /api/v1/auth/register/): a confirmation code was emailed"));
}

}  // namespace
}  // namespace velmorin
