// Device pairing through the shell on the fake platform, against the cloud
// test peer: a device that holds the key finds a new device's request on the
// tick and asks the person in a dialog; pairing links opened in the address
// bar; and the account page's "sync-" messages.
#include <algorithm>

#include "base/encoding.h"
#include "profile/audit_log.h"
#include "shell/session/session.h"
#include "shell/sync/sync_messages.h"
#include "shell/sync/sync_rounds.h"
#include "shell/tabs/about_renderers.h"
#include "shell_fixture.h"
#include "storage/storage.h"
#include "sync/apply_pairing_event.h"
#include "sync/cloud_browser.h"
#include "sync/key_requests.h"
#include "sync/pairing_crypto.h"
#include "sync/pairing_link.h"

namespace velmorin {
namespace {

using sync_testing::Browser;
using sync_testing::peer;

class DevicePairingShell : public ShellTest {
 protected:
  void SetUp() override {
    peer().reset();
    peer().set_tokens({{"token-a", "alice"}});
    // The new device's key request waits for the approval on its own thread,
    // as it does in the program; every check here waits for the state it needs.
    workers_.let_run();
  }

  static AccountState alice() {
    AccountState account;
    account.id = "alice";
    account.email = "alice@example.com";
    account.display_name = "Alice";
    account.access_token = "token-a";
    account.expires_at = 4'000'000'000;
    return account;
  }

  // Signed in, with a first round that made the cloud profile.
  void start_signed_in() {
    start({"https://news.example/"});
    state().account = alice();
    sync_now(state());
    ASSERT_TRUE(wait_for_condition([&] {
      run();
      return !state().sync.busy;
    }));
    ASSERT_TRUE(std::holds_alternative<sync_state::Synced>(state().sync.state));
  }

  // The new device asks for the key; its request is on the service.
  void new_device_asks() {
    new_device_.sync(alice_key_account_);
    ASSERT_TRUE(std::holds_alternative<sync_state::NeedsKey>(new_device_.controller.state));
    start_key_request(new_device_.controller, alice_key_account_, new_device_.inbox.poster());
    apply_on_new_device();
    ASSERT_TRUE(
        std::holds_alternative<key_request_status::Waiting>(new_device_.controller.key_request->status));
  }

  PairingOutcome apply_on_new_device() {
    auto event = new_device_.inbox.next();
    EXPECT_TRUE(event) << "no pairing event in time";
    if (!event) return {};
    return apply_pairing_event(new_device_.controller, std::move(*event), alice_key_account_, sync_now_ms());
  }

  bool audit_mentions(std::string_view text) {
    for (const AuditEntry& entry : read_audit_entries())
      if (entry.detail.find(text) != std::string::npos) return true;
    return false;
  }

  ScopedEnv store_url_{"VELMORIN_PROFILE_STORE", peer().base_url().c_str()};
  ScopedEnv no_keystore_{"VELMORIN_NO_KEYSTORE", ""};
  AccountState alice_key_account_ = sync_testing::account_named("alice");
  Browser new_device_{{}};
};

TEST_F(DevicePairingShell, TheDialogShowsTheNewDevicesCodeAndYesUnlocksIt) {
  start_signed_in();
  new_device_asks();
  platform_.answers = {true};
  post(user_event::Tick{});
  ASSERT_TRUE(wait_for_condition([&] {
    run();
    return !platform_.questions.empty() && state().sync.requests.empty();
  }));
  ASSERT_EQ(platform_.questions.size(), 1u);
  const std::string code = derive_pairing_code(new_device_.controller.key_request->keys.public_key);
  EXPECT_EQ(platform_.questions[0].title, "Approve a new device?");
  EXPECT_NE(platform_.questions[0].text.find("Code: " + code + "\n"), std::string::npos)
      << platform_.questions[0].text;
  const std::uint32_t tab = state().window.active_tab;
  const auto shown = toasts(tab);
  EXPECT_TRUE(std::ranges::any_of(
      shown, [](const std::string& t) { return t.ends_with("wants your cloud profile"); }));
  EXPECT_TRUE(std::ranges::any_of(
      shown, [](const std::string& t) { return t.ends_with("It unlocks in a few seconds."); }));
  EXPECT_TRUE(audit_mentions("Found a request on 127.0.0.1"));
  EXPECT_TRUE(audit_mentions("Approved \u201c"));

  PairingOutcome answered = apply_on_new_device();
  ASSERT_TRUE(answered.run_round);
  ASSERT_TRUE(new_device_.sync(alice_key_account_)->outcome.has_value());
  EXPECT_TRUE(std::holds_alternative<sync_state::Synced>(new_device_.controller.state));

  // The request is announced once: the next tick asks nothing more.
  post(user_event::Tick{});
  ASSERT_TRUE(wait_for_condition([&] {
    run();
    return !state().sync.poll_busy;
  }));
  EXPECT_EQ(platform_.questions.size(), 1u);
}

TEST_F(DevicePairingShell, NoInTheDialogDeclinesTheRequest) {
  start_signed_in();
  new_device_asks();
  platform_.answers = {false};
  post(user_event::Tick{});
  ASSERT_TRUE(wait_for_condition([&] {
    run();
    return !platform_.questions.empty() && state().sync.requests.empty();
  }));
  EXPECT_TRUE(audit_mentions("request to join your cloud profile (deleted it from 127.0.0.1"));
  apply_on_new_device();
  EXPECT_TRUE(
      std::holds_alternative<key_request_status::Declined>(new_device_.controller.key_request->status));
}

TEST_F(DevicePairingShell, AnOfferMadeFromTheAccountPageKeepsItsSecretOutOfTheAuditLogSessionAndHistory) {
  start_signed_in();
  post(user_event::ChromeMessage{"nav:about:account", state().window.id});
  handle_sync_message(state(), "sync-pair-offer");
  ASSERT_TRUE(wait_for_condition([&] {
    run();
    return state().sync.offer.has_value();
  }));
  const std::string secret = encode_base64url(parse_pairing_link(state().sync.offer->link)->secret.span());
  EXPECT_TRUE(audit_mentions("Made an Add a device code"));
  EXPECT_FALSE(audit_mentions(secret));
  // The page that shows the code is no visit to remember.
  auto visits = list_recent_visits(state().storage, 100);
  ASSERT_TRUE(visits);
  for (const Visit& visit : *visits) EXPECT_FALSE(visit.url.starts_with("about:")) << visit.url;
  for (const std::string& url : build_saved_tabs(state()).urls)
    EXPECT_EQ(url.find(secret), std::string::npos) << url;

  // Cancelled from the page: the offer is gone here and, shortly, on the service.
  const std::string offer_path = "/pairings/" + state().sync.offer->pairing_id;
  handle_sync_message(state(), "sync-pair-cancel");
  EXPECT_FALSE(state().sync.offer);
  EXPECT_TRUE(wait_for_condition([&] {
    for (const auto& entry : peer().log())
      if (entry["method"] == "DELETE" && entry["path"] == offer_path) return true;
    return false;
  }));
}

TEST_F(DevicePairingShell, ALinkTypedWhileSignedOutIsKeptOutOfAddressesSessionAndHistory) {
  start({"https://news.example/"});
  const SecretKey secret = [] {
    SecretKey key;
    key.bytes.fill(7);
    return key;
  }();
  const std::string link = format_pairing_link("offer-1", secret);
  const std::string secret_text = encode_base64url(secret.span());
  const std::uint32_t first_tab = state().window.active_tab;
  post(user_event::ChromeMessage{"nav:" + link, state().window.id});

  ASSERT_TRUE(state().sync.link);
  EXPECT_EQ(state().sync.link->offer_id, "offer-1");
  const std::uint32_t account_tab = state().window.active_tab;
  EXPECT_NE(account_tab, first_tab);
  EXPECT_EQ(find_tab(state().window.tabs, account_tab)->url, "about:account");
  EXPECT_EQ(
      toasts(account_tab),
      (std::vector<std::string>{"The code is used as soon as you're signed in to your Velmorin account. It's "
                                "kept for 10 minutes."}));
  for (const Tab& tab : state().window.tabs)
    EXPECT_EQ(tab.url.find(secret_text), std::string::npos) << tab.url;
  const SavedTabs saved = build_saved_tabs(state());
  for (const std::string& url : saved.urls) EXPECT_EQ(url.find("velmorin:"), std::string::npos) << url;
  EXPECT_FALSE(audit_mentions(secret_text));
  auto visits = list_recent_visits(state().storage, 100);
  ASSERT_TRUE(visits);
  for (const Visit& visit : *visits) EXPECT_EQ(visit.url.find("velmorin:"), std::string::npos) << visit.url;

  // A second link focuses the same account page; a text that is no link says so.
  post(user_event::ChromeMessage{"nav:velmorin://pair?o=x", state().window.id});
  EXPECT_EQ(state().window.active_tab, account_tab);
  EXPECT_EQ(toasts(account_tab).back(), "That isn't a Velmorin code for adding a device");
  EXPECT_EQ(state().sync.link->offer_id, "offer-1");
}

TEST_F(DevicePairingShell, MessagesForTheSignedInAccountDoNothingSignedOut) {
  start({"https://news.example/"});
  for (const char* message :
       {"sync-merge", "sync-pair-offer", "sync-pair-again", "sync-pair-cancel", "sync-pair-approve:r1",
        "sync-pair-decline:r1", "sync-unknown", "sync-show-code"}) {
    const SyncState before = state().sync.state;
    handle_sync_message(state(), message);
    EXPECT_EQ(state().sync.state, before) << message;
    EXPECT_FALSE(state().sync.offer_pending) << message;
    EXPECT_FALSE(state().sync.merge_approved) << message;
    EXPECT_FALSE(state().sync.shown_code) << message;
  }
  handle_sync_message(state(), "sync-code:not a code");
  EXPECT_EQ(state().sync.state, SyncState(sync_state::NeedsKey{false, true}));
  EXPECT_TRUE(peer().log().empty());
}

TEST_F(DevicePairingShell, ThePageShowsTheKeptCodeAndAnApprovalWithoutTheKeyToasts) {
  start_signed_in();
  // The new profile's code, shown again later as a kept one.
  ASSERT_TRUE(state().sync.shown_code_is_new);
  const std::string code = *state().sync.shown_code;
  state().sync.shown_code.reset();
  handle_sync_message(state(), "sync-show-code");
  EXPECT_EQ(state().sync.shown_code, code);
  EXPECT_FALSE(state().sync.shown_code_is_new);

  // The key is lost on this device.
  state().sync.state = sync_state::NeedsKey{};
  std::filesystem::remove_all(state().sync.sync_folder);
  state().sync.requests = {{"r1", "Phone", encode_base64url(make_key_request_keys().public_key), "1", false}};
  post(user_event::ChromeMessage{"nav:about:account", state().window.id});
  const std::uint32_t tab = state().window.active_tab;
  handle_sync_message(state(), "sync-pair-approve:r1");
  EXPECT_EQ(toasts(tab).back(), "This device doesn't have the cloud profile's key");
  // The page still shows what is true now (drawn again only where that changed).
  const Tab* shown = find_tab(state().window.tabs, tab);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->shell_page_html, render_about_page(state(), tab, "about:account"));
}

}  // namespace
}  // namespace velmorin
