// A signed-in session outlives the browser: the whole browser, started on a
// profile that holds a session, restores it from the identity peer with a
// refreshed token, shows the account in its chrome and on about:account, and
// a real click on Sign out there forgets it. The session is made beforehand
// by the browser's own sign-in code on the same profile, the test playing the
// tab that follows the authorization page to the loopback listener; the
// browser finds the peer through the identity settings of its environment.

#include <fmt/format.h>
#include <sys/stat.h>

#include <future>

#include "account/account_page.h"
#include "account/authorization.h"
#include "account/callback.h"
#include "account/identity_settings_from_env.h"
#include "account/session_store.h"
#include "base/files.h"
#include "net/loopback_listener.h"
#include "peers/identity/identity_peer.h"
#include "profile/audit_log.h"
// After the headers above: X11's macros would rename their names.
#include "browser_in_use.h"

namespace velmorin::e2e {
namespace {

// The centre of the pixels of the danger colour in an area, when enough of them form a control.
std::optional<std::pair<int, int>> red_control_centre(const Screenshot& shot, int x, int y, int width,
                                                      int height) {
  int left = shot.width, top = shot.height, right = -1, bottom = -1, count = 0;
  for (int j = std::max(y, 0); j < std::min(y + height, shot.height); ++j)
    for (int i = std::max(x, 0); i < std::min(x + width, shot.width); ++i) {
      if (shot.share_near(i, j, 1, 1, 0xdc2626, 40) == 0) continue;
      ++count;
      left = std::min(left, i), right = std::max(right, i), top = std::min(top, j),
      bottom = std::max(bottom, j);
    }
  if (count < 40) return std::nullopt;
  return std::pair{(left + right) / 2, (top + bottom) / 2};
}

using namespace std::chrono_literals;
using testing::IdentityPeer;
using testing::kPeerDomain;
using testing::PeerIdentitySettings;

// The light theme's accent colours, which the account badge's disc wears.
constexpr std::uint32_t kAccent = 0x4f46e5;
constexpr std::uint32_t kAccent2 = 0x0e7490;

class AccountRestore : public BrowserInUse {
 protected:
  void SetUp() override {
    BrowserInUse::SetUp();
    // This process's sign-in code works on the browser's profile, in files.
    ::setenv("LOCALAPPDATA", home_.path().c_str(), 1);
    ::setenv("VELMORIN_NO_KEYSTORE", "1", 1);
    const IdentitySettings peer = peer_.settings();
    extra_env_ = {{kIdentityDomainVariable, peer.identity_domain},
                  {kIdentityDevHostVariable, peer.dev_provider_host},
                  {kIdentityDevNameVariable, peer.dev_provider_name},
                  {kIdentityProductionClientVariable, peer.production_client_id},
                  {kIdentityDevClientVariable, peer.dev_client_id},
                  {kIdentityDevDigestVariable, peer.dev_provider_digest},
                  {kIdentityAddressVariable, peer.connect_address},
                  {kIdentityExtraCaFileVariable, peer.extra_ca_file},
                  {"VELMORIN_NO_KEYSTORE", "1"},
                  // The cloud profile of the account stays on loopback, where nothing answers.
                  {"VELMORIN_PROFILE_STORE", "http://127.0.0.1:9"}};
  }

  std::filesystem::path session_file() const { return home_.path() / "Velmorin" / "session.json"; }
  std::optional<Stored> stored() {
    auto text = read_file(session_file());
    if (!text) return std::nullopt;
    auto record = read_stored_record(*text);
    if (!record) return std::nullopt;
    return *record;
  }
  std::string own_host() const { return fmt::format("velmorin.{}:{}", kPeerDomain, peer_.port()); }

  // A whole sign-in by the browser's code: the tab's part is to follow the
  // authorization page's redirect to the listener.
  std::expected<AccountState, std::string> sign_in() {
    auto pending = begin_authorization(AccountIssuer{}, std::nullopt);
    if (!pending) return std::unexpected(pending.error());
    const std::string authorize_url = pending->authorize_url;
    const std::string redirect_uri = pending->redirect_uri;
    auto waiting = std::async(std::launch::async, [p = std::move(*pending)]() mutable {
      return await_sign_in_redirect(std::move(p), 30s);
    });
    auto client = identity_client(authorize_url, 10s);
    if (!client) return std::unexpected(client.error().display());
    auto page = client->send(HttpRequest{"GET", authorize_url, {}, {}});
    if (!page || page->status() != 302) return std::unexpected(std::string("no redirect from the peer"));
    const std::string target = page->read_body().value_or("");
    if (!target.starts_with(redirect_uri)) return std::unexpected("redirected elsewhere: " + target);
    const auto port = static_cast<std::uint16_t>(std::stoi(redirect_uri.substr(redirect_uri.rfind(':') + 1)));
    (void)exchange_loopback_request(
        port,
        fmt::format("GET {} HTTP/1.1\r\nHost: localhost\r\n\r\n", target.substr(redirect_uri.size() - 9)), 5s,
        10s);
    return waiting.get();
  }

  bool audit_has(const std::string& detail) {
    for (const AuditEntry& entry : read_audit_entries())
      if (entry.kind == "arko" && entry.detail == detail) return true;
    return false;
  }

  // The share of the account button's pixels in the badge's colours.
  double badge_share() {
    const auto box = chrome_layout().box("#btn-account", 1);
    const Screenshot shot = take_screenshot(screen_.display());
    if (!box || shot.width == 0) return 0;
    const int x = window_.x + box->x, y = window_.y + box->y;
    return shot.share_near(x, y, box->width, box->height, kAccent, 48) +
           shot.share_near(x, y, box->width, box->height, kAccent2, 48);
  }

  IdentityPeer peer_;
  PeerIdentitySettings peer_settings_{peer_};
};

TEST_F(AccountRestore, AStoredSessionIsRestoredWithARefreshedTokenAndSignOutDeletesIt) {
  const auto account = sign_in();
  ASSERT_TRUE(account) << account.error();
  ASSERT_EQ(account->storage, SessionStorage::File);
  const auto before = stored();
  ASSERT_TRUE(before) << "no session.json after the sign-in";
  peer_.set_config(JsonValue::object());  // forgets the sign-in's requests

  ASSERT_NO_FATAL_FAILURE(open_browser("\"theme\": \"light\"", {}, "Velmorin"));
  const std::string restored =
      "Restored your Arko session (" + own_host() + ") at startup: refresh-token grant + account read (/me)";
  ASSERT_TRUE(wait_until([&] { return audit_has(restored); }, 60s)) << "the session was not restored";

  // The refresh token was used once, and the new one the peer gave is kept in its place.
  std::vector<JsonValue> grants;
  for (JsonValue& request : peer_.requests())
    if (request.value("path", std::string()) == "/oauth/token") grants.push_back(std::move(request));
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].value("host", std::string()), own_host());
  EXPECT_NE(grants[0]
                .value("body", std::string())
                .find("grant_type=refresh_token&refresh_token=" + before->refresh_token),
            std::string::npos)
      << grants[0].dump();
  std::optional<Stored> after;
  EXPECT_TRUE(wait_until(
      [&] {
        after = stored();
        return after && after->refresh_token != before->refresh_token;
      },
      10s))
      << "the refreshed token was not stored";
  ASSERT_TRUE(after);
  EXPECT_EQ(after->issuer, before->issuer);
  struct stat file_mode {};
  ASSERT_EQ(::stat(session_file().c_str(), &file_mode), 0);
  EXPECT_EQ(file_mode.st_mode & 0777, 0600u);

  // The chrome's account button wears the account's badge.
  EXPECT_TRUE(wait_until([&] { return badge_share() > 0.1; }, 30s)) << "no account badge in the chrome";

  type_into_address_bar("about:account", 1);
  ASSERT_TRUE(wait_for_window_title("Account \u2014 Velmorin")) << window_title();
  // The Sign out button is the page's one red control (the cloud-profile
  // section above it varies with the service's answer, so its place is read
  // off the screen): it is there only when the page shows the account.
  std::optional<std::pair<int, int>> sign_out;
  ASSERT_TRUE(wait_until(
      [&] {
        const Screenshot shot = take_screenshot(screen_.display());
        sign_out = red_control_centre(shot, window_.x, window_.y + e2e::kChromeBarsHeight, kWindowWidth,
                                      window_.height - e2e::kChromeBarsHeight);
        return sign_out.has_value();
      },
      30s))
      << "the account page shows no Sign out button";
  ASSERT_EQ(run_xdotool(screen_.name(), {"mousemove", "--sync", std::to_string(sign_out->first),
                                         std::to_string(sign_out->second), "click", "1"}),
            0);
  EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(session_file()); }, 30s))
      << "session.json outlived the sign-out";
  EXPECT_TRUE(wait_until([&] { return badge_share() < 0.01; }, 30s)) << "the chrome still shows the account";
  EXPECT_TRUE(audit_has("Signed out \u2014 the stored token was deleted on this device (nothing was sent)"));
}

}  // namespace
}  // namespace velmorin::e2e
