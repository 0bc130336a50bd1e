// The cloud-profile section of the account page: what each sync state shows,
// which cards appear when, hostile texts from the service, the relative times,
// and showing the recovery code on request.

#include "sync/sync_section.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "sync/pairing_crypto.h"
#include "sync/recovery_code.h"
#include "sync/support.h"
#include "sync/sync_files.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

// Times are milliseconds since 1970. A fixed now keeps relative times and offer expiry the same on
// each run.
constexpr std::uint64_t kNow = 1'800'000'000'000;
constexpr std::uint64_t kFiveMinutesAgo = kNow - 5 * 60'000;
constexpr std::string_view kIssuer = "https://issuer.example";
// A realistic link: the offer id and a 32-byte secret in base64url.
constexpr std::string_view kLink =
    "velmorin://pair?o=6f1c2d3e-offer_42&k=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";

// Leaves the issuer unset. The section is shown for such an account, while one with an Org issuer
// gets nothing.
AccountState own_account() {
  AccountState account;
  account.id = "acct-1";
  account.email = "ann@example.com";
  return account;
}

bool has(const std::string& text, std::string_view needle) {
  return text.find(needle) != std::string::npos;
}

// Holds one controller and one account, which tests change directly before rendering. No sync runs
// here: the state is assigned, so each test sees just the HTML that follows from it.
class SyncSectionTest : public ::testing::Test {
 protected:
  SyncSectionTest() {
    controller_.sign_in.issuer_base_url = [](const AccountState&) { return std::string(kIssuer); };
  }

  std::string render() { return render_account_sync_section(controller_, &account_, kNow); }

  // A device that has synced before and is now in `state`.
  void synced_before(SyncState state) {
    // Both fields matter: without last_sync the section treats the device as never synced and
    // leaves the cards out, even in the Synced state.
    controller_.state = std::move(state);
    controller_.last_sync = kFiveMinutesAgo;
  }

  PairRequestRow request_row(std::string id, std::string device) {
    // The pub text is no real key. That is enough here because the card prints the row's code as
    // given instead of deriving it.
    return PairRequestRow{.id = std::move(id), .device = std::move(device), .pub = "pub", .code = "123 456"};
  }

  // Expires ten minutes after kNow, so it counts as live at the time render() uses.
  AddDeviceOffer live_offer() { return AddDeviceOffer{"offer-1", std::string(kLink), kNow + 600'000}; }

  // Must stay above controller_: members are initialised in order, and the controller's folder is
  // built from this path. The folder also outlives the controller, as destruction runs in reverse.
  TempDir dir_;
  SyncController controller_ = create_sync_controller(dir_.path() / "sync");
  AccountState account_ = own_account();
};

// The state is one that would show the most, so the empty results come from the account alone:
// none at all, or one issued by an organisation.
TEST_F(SyncSectionTest, NothingWithoutAnAccountOrAService) {
  synced_before(sync_state::Synced{});
  EXPECT_EQ(render_account_sync_section(controller_, nullptr, kNow), "");
  AccountState org = own_account();
  org.issuer = AccountIssuer{AccountIssuerKind::Org, "acme"};
  EXPECT_EQ(render_account_sync_section(controller_, &org, kNow), "");
  EXPECT_TRUE(has(render(), "<section class=\"group\"><h2>Cloud profile</h2>"));
}

// One row of the state table: set_up changes a fresh controller, then each text in shown must
// occur in the HTML and none of not_shown may.
struct StateCase {
  std::string name;
  std::function<void(SyncController&)> set_up;
  std::vector<std::string> shown;
  std::vector<std::string> not_shown;
};

// These texts serve both as expected and as forbidden ones, so a change of wording must be made
// here too; otherwise a "not shown" check would pass without testing anything.
constexpr std::string_view kSettingUp = "Setting up your cloud profile…";
constexpr std::string_view kOnText = "On — settings, bookmarks and open tabs follow you";
constexpr std::string_view kWrongCode = "That recovery code doesn't open this account's cloud profile.";
constexpr std::string_view kResetElsewhere = "Your cloud profile was started again on another device.";
constexpr std::string_view kAlreadyHasProfile = "Your account already has a cloud profile.";

TEST_F(SyncSectionTest, EachStateShowsItsPart) {
  // Adds a request and an offer that is still live for a minute. If a case then shows no card, the
  // state is the reason, not missing data or an expired offer.
  auto with_cards = [](SyncController& c) {
    c.requests.push_back(PairRequestRow{.id = "r1", .device = "Laptop", .pub = "p", .code = "111 222"});
    c.offer = AddDeviceOffer{"offer-1", std::string(kLink), kNow + 60'000};
  };
  // Having synced once decides between the setting-up text and the On text for Idle and Syncing.
  // Cards need a last sync and a state of Syncing or Synced; Idle hides them. For NeedsKey,
  // wrong_code goes before reset_elsewhere, and with neither set the text says that a profile
  // exists.
  const std::vector<StateCase> cases = {
      {"idle, never synced",
       [](SyncController& c) { c.state = sync_state::Idle{}; },
       {std::string(kSettingUp)},
       {std::string(kOnText)}},
      {"off, never synced",
       [](SyncController& c) { c.state = sync_state::Off{}; },
       {std::string(kSettingUp)},
       {std::string(kOnText)}},
      {"syncing for the first time: no cards yet",
       [&](SyncController& c) {
         // The same state appears twice in the table, here without last_sync and later with it, to
         // show that only the time of the last sync brings out the cards.
         c.state = sync_state::Syncing{};
         with_cards(c);
       },
       {std::string(kSettingUp)},
       {"pair-card", std::string(kOnText)}},
      {"idle after a sync: the On text without cards",
       [&](SyncController& c) {
         c.state = sync_state::Idle{};
         c.last_sync = kFiveMinutesAgo;
         with_cards(c);
       },
       {std::string(kOnText), "Last synced 5 minutes ago.", "send('sync-now')", "send('sync-pair-offer')",
        "send('sync-show-code')"},
       {"pair-card", std::string(kSettingUp)}},
      {"syncing after a sync shows the cards",
       [&](SyncController& c) {
         c.state = sync_state::Syncing{};
         c.last_sync = kFiveMinutesAgo;
         with_cards(c);
       },
       {std::string(kOnText), "<b>Laptop</b> wants your cloud profile.", "pair-card offer"},
       {}},
      {"synced without a time: On text, no cards",
       [&](SyncController& c) {
         c.state = sync_state::Synced{};
         with_cards(c);
       },
       {std::string(kOnText)},
       {"pair-card", std::string(kSettingUp)}},
      {"needs key, both flags: the wrong-code message wins",
       [](SyncController& c) { c.state = sync_state::NeedsKey{.reset_elsewhere = true, .wrong_code = true}; },
       {std::string(kWrongCode), "id=\"pl\"", "send('sync-pair-link:'+document.getElementById('pl').value)",
        "send('sync-code:'+document.getElementById('rc').value)", "onclick=\"arm(this,'sync-reset')\""},
       {std::string(kResetElsewhere), std::string(kAlreadyHasProfile), "pair-card"}},
      {"needs key, reset elsewhere",
       [](SyncController& c) { c.state = sync_state::NeedsKey{.reset_elsewhere = true}; },
       {std::string(kResetElsewhere)},
       {std::string(kWrongCode), std::string(kAlreadyHasProfile)}},
      {"needs key while a link is being opened: no link form",
       [](SyncController& c) {
         // A pending fetch takes away the link field "pl" but keeps the recovery code field "rc",
         // so the other way in stays open.
         c.state = sync_state::NeedsKey{};
         c.fetch_pending = true;
       },
       {std::string(kAlreadyHasProfile), "Opening the code from your other device…", "id=\"rc\""},
       {"id=\"pl\""}},
      {"needs consent names the account, escaped",
       [](SyncController& c) { c.state = sync_state::NeedsConsent{}; },
       {"into <b>&lt;ann&gt;&quot;@example.com</b>?", "send('sync-merge')"},
       {"<ann>"}},
      {"a failure's text is escaped",
       [](SyncController& c) { c.state = sync_state::Failed{"<img src=x onerror=alert(1)>"}; },
       {"Couldn't sync: &lt;img src=x onerror=alert(1)&gt;. Your browser keeps working",
        "<button class=\"chip\" onclick=\"send('sync-now')\">Try again</button>"},
       {"<img"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new controller for each case, so flags and cards set by one row can't leak into the next.
    SyncController controller = create_sync_controller(dir_.path() / "sync");
    c.set_up(controller);
    AccountState account = own_account();
    // A hostile address is used in all cases, not just the consent one, which is the case that
    // checks its escaped form.
    account.email = "<ann>\"@example.com";
    const std::string html = render_account_sync_section(controller, &account, kNow);
    for (const auto& text : c.shown) EXPECT_TRUE(has(html, text)) << text << "\n" << html;
    for (const auto& text : c.not_shown) EXPECT_FALSE(has(html, text)) << text << "\n" << html;
  }
}

// Follows one offer through three situations: live, expired, and replaced by one that is still
// being made.
TEST_F(SyncSectionTest, TheOfferCardShowsOnlyWhileItLives) {
  synced_before(sync_state::Synced{});
  controller_.offer = live_offer();
  std::string html = render();
  // The renderer writes the expiry, 1800000600000, into data-until and leaves the remaining time
  // blank in data-left.
  EXPECT_TRUE(has(html, fmt::format("<div class=\"pair-card offer\" data-until=\"{}\">", kNow + 600'000)));
  EXPECT_TRUE(has(html, "<div class=\"qr\"><svg role=\"img\" aria-label=\"QR code for adding a device\" "));
  EXPECT_TRUE(has(html, "<p class=\"desc pair-left\" data-left></p>"));
  EXPECT_TRUE(has(html, "<div class=\"pair-dead\" hidden>"));
  // The link's secret is in the picture only, never as text of the page.
  EXPECT_FALSE(has(html, "velmorin://pair?o="));

  // At its expiry time the offer is gone.
  controller_.offer->expires_at = kNow;
  // The end is exclusive: an offer whose expires_at equals now is already treated as expired, and
  // its QR code goes with it.
  html = render();
  EXPECT_FALSE(has(html, "pair-card"));
  EXPECT_FALSE(has(html, "<svg"));

  // A new offer being made hides an old one that still lives.
  controller_.offer = live_offer();
  // The pending flag goes before the offer itself, so a code about to be replaced isn't offered
  // for scanning.
  controller_.offer_pending = true;
  html = render();
  EXPECT_TRUE(has(html, "<div class=\"pair-card\"><p class=\"desc\">Making a code to scan…</p></div>"));
  EXPECT_FALSE(has(html, "pair-card offer"));
}

// Over 8000 bytes is beyond the largest QR code at any correction level. The picture's box is then
// empty, but the card and its cancel button remain, so the offer can still be withdrawn.
TEST_F(SyncSectionTest, ALinkTooLongForACodeStillShowsTheCard) {
  synced_before(sync_state::Synced{});
  controller_.offer = live_offer();
  controller_.offer->link = std::string(kLink) + std::string(8000, 'x');
  const std::string html = render();
  EXPECT_TRUE(has(html, "<div class=\"qr\"></div>"));
  EXPECT_TRUE(has(html, "send('sync-pair-cancel')"));
}

// While a request is open (Asking, Waiting) the card shows the code to compare and no retry. In
// the other five states the code is gone and "Ask again" appears.
TEST_F(SyncSectionTest, TheKeyRequestCardFollowsItsStatus) {
  namespace kr = key_request_status;
  struct Case {
    KeyRequestStatus status;
    std::string text;
    bool code_head;
  };
  const std::vector<Case> cases = {
      {kr::Asking{}, "Asking your other devices…", true},
      {kr::Waiting{}, "Waiting for approval. Velmorin on your other devices asks within half a minute", true},
      {kr::Received{}, "The recovery code your other device sent doesn't open this cloud profile.", false},
      {kr::Expired{}, "The request expired before a device approved it.", false},
      {kr::Declined{}, "The request was declined on your other device.", false},
      {kr::TooManyWaiting{}, "Too many devices are waiting; try again in a few minutes.", false},
      {kr::Failed{"<b>down</b>"}, "Couldn't ask your other devices: &lt;b&gt;down&lt;/b&gt;.", false},
  };
  // The card depends on key_request, not on the NeedsKey state alone.
  controller_.state = sync_state::NeedsKey{};
  EXPECT_FALSE(has(render(), "pair-card")) << "no request, no card";

  KeyRequest request;
  request.keys = make_key_request_keys();
  // Worked out before the request is moved into the controller. The card must show the same code
  // as derive_pairing_code gives for this public key.
  const std::string code = derive_pairing_code(request.keys.public_key);
  controller_.key_request = std::move(request);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Only the status changes between rows; keys and code stay, so differences in the HTML come
    // from the status.
    controller_.key_request->status = c.status;
    const std::string html = render();
    EXPECT_TRUE(has(html, "<div class=\"pair-card\">")) << html;
    EXPECT_TRUE(has(html, c.text)) << html;
    // Compares two truth values, so the code must be absent in the ended states as well as present
    // in the open ones.
    EXPECT_EQ(has(html, "<div class=\"pair-code\" aria-label=\"Code\">" + code + "</div>"), c.code_head);
    EXPECT_EQ(has(html, "<button class=\"chip\" onclick=\"send('sync-pair-again')\">Ask again</button>"),
              !c.code_head);
  }
}

// Texts from other devices reach three places: element text, a device heading, and a script string
// inside an onclick attribute. Each needs escaping that suits its place.
TEST_F(SyncSectionTest, HostileRequestsAndDeviceNamesStayText) {
  synced_before(sync_state::Synced{});
  // In the attribute, the single quote becomes a backslash and a quote, not &#39;. The browser
  // decodes entities before it runs the script, so an entity would turn back into a quote and end
  // the string. The double quote becomes &quot; to keep the attribute whole.
  controller_.requests = {request_row("id'\");alert(1);//", "Bob's <img src=x onerror=alert(1)>")};
  controller_.requests[0].code = "<1>";
  controller_.other_devices = {DeviceTabs{"\"><script>x()</script>", {{"https://a.example/"}}, kNow}};
  const std::string html = render();
  EXPECT_TRUE(has(html, "<b>Bob&#39;s &lt;img src=x onerror=alert(1)&gt;</b> wants your cloud profile."));
  EXPECT_TRUE(has(html, "<span class=\"pair-code\">&lt;1&gt;</span>"));
  // The quote cannot end the script string, the double quote not the attribute.
  EXPECT_TRUE(has(html, "onclick=\"send('sync-pair-approve:id\\'&quot;);alert(1);//')\">Approve</button>"));
  EXPECT_TRUE(has(html, "onclick=\"send('sync-pair-decline:id\\'&quot;);alert(1);//')\">Decline</button>"));
  EXPECT_TRUE(
      has(html, "<b>&quot;&gt;&lt;script&gt;x()&lt;/script&gt;</b> <span class=\"desc\">· just now</span>"));
  EXPECT_FALSE(has(html, "<img"));
  EXPECT_FALSE(has(html, "<script"));
}

// Calls the card renderer directly, so no controller state is involved. A row that is being
// answered shows "Sending…" in place of its buttons, which prevents a second answer from the page.
TEST_F(SyncSectionTest, ARequestBeingAnsweredHasNoButtons) {
  auto row = request_row("r1", "Phone");
  row.answering = true;
  const std::string html = render_pairing_request_cards({row, request_row("r2", "Tablet")});
  EXPECT_LT(html.find("<b>Phone</b>"), html.find("<b>Tablet</b>"));
  // Cuts the HTML at the second device's name, so that Tablet's Approve button doesn't disturb the
  // check on Phone's card.
  const std::string phone = html.substr(0, html.find("<b>Tablet</b>"));
  EXPECT_TRUE(has(phone, "<p class=\"desc\">Sending…</p>"));
  EXPECT_FALSE(has(phone, "Approve</button>"));
  EXPECT_TRUE(has(html, "send('sync-pair-approve:r2')"));
}

TEST_F(SyncSectionTest, RecoveryCodeAndOtherDevicesShowOnlyWhenSynced) {
  controller_.shown_code = "ABCD-EFGH";
  controller_.shown_code_is_new = true;
  controller_.other_devices = {
      DeviceTabs{"Laptop", {{"https://a.example/"}, {"https://b.example/"}}, kNow - 7'200'000}};
  // Each state gets a last sync time through synced_before, so the code and the device list are
  // missing because of the state, not because the device looks new.
  for (SyncState state : {SyncState(sync_state::Idle{}), SyncState(sync_state::Syncing{}),
                          SyncState(sync_state::NeedsKey{}), SyncState(sync_state::Failed{"x"})}) {
    synced_before(state);
    const std::string html = render();
    EXPECT_FALSE(has(html, "ABCD-EFGH")) << sync_state_name(state);
    EXPECT_FALSE(has(html, "Open on your other devices")) << sync_state_name(state);
  }
  synced_before(sync_state::Synced{});
  std::string html = render();
  EXPECT_TRUE(has(html, "<b>Your recovery code</b>"));
  EXPECT_TRUE(has(html, "padding:10px 0\">ABCD-EFGH</code>"));
  EXPECT_TRUE(has(html, "<h2 style=\"margin-top:18px\">Open on your other devices</h2>"));
  // The tabs were recorded 7'200'000 ms before kNow, which is two hours.
  EXPECT_TRUE(has(html, "<b>Laptop</b> <span class=\"desc\">· 2 hours ago</span>"));
  EXPECT_TRUE(has(html, "openUrl('https://a.example/')"));
  EXPECT_TRUE(has(html, "openUrl('https://b.example/')"));
  // The flag changes only the heading; the code is shown either way.
  controller_.shown_code_is_new = false;
  EXPECT_TRUE(has(render(), "<b>Recovery code</b>"));
}

// Values on both sides of each limit. Results round down: 3'599'999 ms is still 59 minutes. Hours
// run up to 47, and days start at 48 hours, so the count of days begins at 2.
TEST(RelativeTime, ReadsAtTheBoundaries) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "just now"},
      {59'999, "just now"},
      {60'000, "a minute ago"},
      {119'999, "a minute ago"},
      {120'000, "2 minutes ago"},
      {3'599'999, "59 minutes ago"},
      {3'600'000, "1 hours ago"},
      {172'799'999, "47 hours ago"},
      {172'800'000, "2 days ago"},
      {10 * 86'400'000ull + 5, "10 days ago"},
  };
  for (const auto& [elapsed, text] : cases)
    EXPECT_EQ(relative_time_text(kNow - elapsed, kNow), text) << elapsed;
  // The times are unsigned, so subtracting a later time from now would wrap to a huge age; such
  // times must read as "just now" instead.
  EXPECT_EQ(relative_time_text(kNow + 3'600'000, kNow), "just now") << "a time in the future";
  EXPECT_EQ(relative_time_text(kNow, 0), "just now") << "a clock before 1970";
}

// A suite name of its own for the tests of reveal_recovery_code, with the fixture unchanged.
class RevealRecoveryCode : public SyncSectionTest {};

// Asking for the code reads the key from the store and formats it again, replacing whatever the
// controller was showing.
TEST_F(RevealRecoveryCode, ShowsTheStoredCodeAsAnOldOne) {
  const SecretKey key = sync_test::counting_key();
  // The key is stored under the hash for this controller and account, so that
  // reveal_recovery_code, called with the same two, finds it.
  const auto account_key = hash_current_account(controller_, account_);
  ASSERT_TRUE(account_key);
  ASSERT_TRUE(store_sync_key(controller_.sync_folder, *account_key, key));
  synced_before(sync_state::Synced{});
  // Right after this device made the key the code reads as new ...
  controller_.shown_code = "NEW-CODE";
  // Starts as true so that the check below proves the call cleared it.
  controller_.shown_code_is_new = true;
  reveal_recovery_code(controller_, &account_);
  // ... and after asking for it, as the stored one.
  EXPECT_EQ(controller_.shown_code, std::string(secret_text(format_recovery_code(key))));
  EXPECT_FALSE(controller_.shown_code_is_new);
  const std::string html = render();
  EXPECT_TRUE(has(html, "<b>Recovery code</b>"));
  EXPECT_FALSE(has(html, "Your recovery code"));
}

// Nothing was stored in the new folder, so the old code is dropped rather than left on the page.
TEST_F(RevealRecoveryCode, WithoutAKeyTheCodePartGoes) {
  synced_before(sync_state::Synced{});
  controller_.shown_code = "OLD-CODE";
  controller_.shown_code_is_new = true;
  reveal_recovery_code(controller_, &account_);
  EXPECT_EQ(controller_.shown_code, std::nullopt);
  // The first letter is left out so that the text matches both headings, "Recovery code" and "Your
  // recovery code".
  EXPECT_FALSE(has(render(), "ecovery code</b>"));
}

// A null account leaves code and flag as they were, unlike a signed-in account without a key,
// where the code is cleared.
TEST_F(RevealRecoveryCode, SignedOutChangesNothing) {
  controller_.shown_code = "KEPT";
  controller_.shown_code_is_new = true;
  reveal_recovery_code(controller_, nullptr);
  EXPECT_EQ(controller_.shown_code, "KEPT");
  EXPECT_TRUE(controller_.shown_code_is_new);
}

}  // namespace
}  // namespace velmorin
