// The shell's side of signing in and out, on the fake platform: the sign-in
// tab, the result with its menu, chrome, page, toast and audit line, and sign-out.
#include <algorithm>

#include "account/session_store.h"
#include "account/sign_in_state.h"
#include "profile/audit_log.h"
#include "shell/account/sign_in.h"
#include "shell/tabs/internal_pages.h"
#include "sync/sync_controller.h"
#include "sync/sync_round.h"
#include "shell_fixture.h"

namespace velmorin {
namespace {

class AccountSignInTest : public ShellTest {
 protected:
  AccountSignInTest() {
    reset_sign_in_state();
    install_credential_store(store_);
  }
  ~AccountSignInTest() override {
    install_credential_store(nullptr);
    reset_sign_in_state();
  }

  static AccountState ada() {
    AccountState account;
    account.display_name = "Ada";
    account.email = "ada@example.com";
    account.refresh_token = "rt";
    account.storage = SessionStorage::CredentialStore;
    return account;
  }

  FakeMenu& menu() { return static_cast<FakeMenu&>(*state().app_menu); }
  std::string last_audit() {
    auto entries = read_audit_entries();
    return entries.empty() ? std::string() : entries.back().detail;
  }

  std::shared_ptr<FakeCredentialStore> store_ = std::make_shared<FakeCredentialStore>();
};

TEST_F(AccountSignInTest, AnInteractiveSignInOpensThenClosesTheSignInTabAndShowsTheAccount) {
  start({"https://news.example/"});
  post(user_event::OpenSignInTab{"https://velmorin.arko.id/oauth/authorize?x=1"});
  ASSERT_EQ(state().window.tabs.size(), 2u);
  const std::uint32_t sign_in_tab = state().window.tabs.back().id;
  EXPECT_EQ(state().sign_in_tab, sign_in_tab);
  EXPECT_EQ(state().window.active_tab, sign_in_tab);

  post(user_event::SignInResult{ada(), true});
  EXPECT_EQ(state().window.tabs.size(), 1u);
  EXPECT_FALSE(state().sign_in_tab);
  ASSERT_TRUE(state().account);
  EXPECT_EQ(state().account->display_name, "Ada");
  EXPECT_EQ(menu().find("signin")->label, "Signed in: Ada");
  EXPECT_TRUE(menu().find("signout")->enabled);
  const std::uint32_t active = state().window.active_tab;
  EXPECT_EQ(find_tab(state().window.tabs, active)->url, "about:account");
  EXPECT_NE(shell_page(active).find("Signed in with"), std::string::npos);
  EXPECT_EQ(toasts(active), (std::vector<std::string>{"Signed in as Ada"}));
  EXPECT_EQ(last_audit(),
            "Signed in to Arko (velmorin.arko.id): exchanged the sign-in code for tokens and read your "
            "account (/me)");
}

// The cloud profile's first round starts as soon as the account is taken,
// before the account page is drawn: the page shows how that start went (here,
// bookmarks it cannot read).
TEST_F(AccountSignInTest, TheFirstRoundStartsBeforeTheAccountPageIsDrawn) {
  start({"https://news.example/"});
  ASSERT_TRUE(state().storage.conn.execute_batch("DROP TABLE bookmarks"));
  post(user_event::SignInResult{ada(), true});
  const std::uint32_t active = state().window.active_tab;
  ASSERT_EQ(find_tab(state().window.tabs, active)->url, "about:account");
  ASSERT_TRUE(std::holds_alternative<sync_state::Failed>(state().sync.state));
  EXPECT_NE(shell_page(active).find("t sync: "), std::string::npos)
      << "the page was drawn before the round began";
}

TEST_F(AccountSignInTest, FailuresToastOnlyAwayFromTheAccountPageAndKeepTheAccount) {
  start({"https://news.example/"});
  post(user_event::SignInResult{ada(), false});
  EXPECT_TRUE(toasts(1).empty());  // a restore says nothing
  EXPECT_EQ(last_audit(),
            "Restored your Arko session (velmorin.arko.id) at startup: refresh-token grant + account "
            "read (/me)");

  post(user_event::SignInResult{std::string("state mismatch"), true});
  EXPECT_EQ(toasts(1), (std::vector<std::string>{"Sign-in failed: state mismatch"}));
  EXPECT_EQ(state().account, ada());
  EXPECT_EQ(last_audit(), "Arko sign-in failed: state mismatch");

  post(user_event::SignInResult{std::string("offline"), false});
  EXPECT_EQ(toasts(1).size(), 1u);
  EXPECT_EQ(last_audit(), "Couldn't restore the Arko session: offline");

  // On the account page the page itself would carry the error, so no toast;
  // signed in, it shows the account still and is not drawn again.
  show_about_page(state(), 1, "about:account");
  const std::size_t drawn = tab_view(1).loaded_html.size();
  post(user_event::SignInResult{std::string("nope"), true});
  EXPECT_EQ(toasts(1).size(), 1u);
  EXPECT_EQ(tab_view(1).loaded_html.size(), drawn);
  EXPECT_NE(shell_page(1).find("Signed in with"), std::string::npos);
}

TEST_F(AccountSignInTest, TheSignInTabClosesInItsOwnWindowAndTheFocusedWindowStaysCurrent) {
  start({"https://news.example/"});
  const std::uint32_t first_window = state().window.id;
  post(user_event::OpenSignInTab{"https://velmorin.arko.id/oauth/authorize"});
  const std::uint32_t sign_in_tab = *state().sign_in_tab;
  post(user_event::OpenWindow{std::string("https://other.example/"), false});
  const std::uint32_t second_window = state().window.id;
  ASSERT_NE(second_window, first_window);
  state().focused_window_id = second_window;

  post(user_event::SignInResult{ada(), true});
  EXPECT_EQ(state().window.id, second_window);
  BrowserWindow* first = window_with_id(first_window);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(std::none_of(first->tabs.begin(), first->tabs.end(),
                           [&](const Tab& tab) { return tab.id == sign_in_tab; }));
}

TEST_F(AccountSignInTest, SigningOutForgetsTheSessionAndTheBrowsingData) {
  start({"https://news.example/"});
  save_session(Stored{"velmorin", "https://velmorin.arko.id/oauth", "rt"});
  post(user_event::SignInResult{ada(), false});
  auto& engine = static_cast<FakeWebEngine&>(*state().web_context);
  const int cleared = engine.clear_count;

  ASSERT_TRUE(menu().find("signout")->enabled);
  post(user_event::MenuCommand{"signout"});
  EXPECT_FALSE(state().account);
  EXPECT_TRUE(store_->secrets.empty());
  EXPECT_FALSE(load_session());
  EXPECT_EQ(engine.clear_count, cleared + 1);
  EXPECT_EQ(menu().find("signin")->label, "Sign in with Arko");
  EXPECT_FALSE(menu().find("signout")->enabled);
  EXPECT_EQ(toasts(1), (std::vector<std::string>{"Signed out"}));
  EXPECT_EQ(last_audit(), "Signed out \u2014 the stored token was deleted on this device (nothing was sent)");
}

TEST_F(AccountSignInTest, ARefusedChoiceDrawsTheAccountPageWithTheReasonAndStartsNothing) {
  start({"about:account"});
  start_sign_in(state(), "org:-acme");
  run();
  EXPECT_EQ(state().window.tabs.size(), 1u);
  EXPECT_NE(shell_page(1).find("That isn&#39;t an organization name"), std::string::npos);
  EXPECT_NE(shell_page(1).find("role=\"alert\""), std::string::npos);
}

TEST_F(AccountSignInTest, TheAccountPageCarriesTheCloudProfileSectionForTheBrowsersOwnAccounts) {
  start({"about:account"});
  auto section_shown = [&] {
    show_about_page(state(), 1, "about:account");
    run();
    return shell_page(1).find("Cloud profile") != std::string::npos;
  };
  EXPECT_FALSE(section_shown()) << "signed out";
  state().account = ada();
  EXPECT_TRUE(section_shown());
  EXPECT_NE(shell_page(1).find("Setting up your cloud profile"), std::string::npos);
  state().account->issuer = AccountIssuer{AccountIssuerKind::Org, "acme"};
  EXPECT_FALSE(section_shown()) << "an organization's account has no cloud profile";
}

// Each drawing of a shell page is a new document: one the user is working
// in must not be replaced for news that changes nothing it shows.
TEST_F(AccountSignInTest, SyncRoundsDrawTheAccountPageAgainOnlyWhenWhatItShowsChanged) {
  start({"https://news.example/"});
  post(user_event::SignInResult{ada(), true});
  const std::uint32_t active = state().window.active_tab;
  ASSERT_EQ(find_tab(state().window.tabs, active)->url, "about:account");
  const auto round_failed = [&] {
    auto result = std::make_unique<SyncRoundResult>();
    result->account_key = hash_current_account(state().sync, *state().account).value_or("");
    result->outcome = std::unexpected(SyncError{sync_error::Conflict{}});
    post(user_event::SyncRoundDone{std::move(result)});
  };
  round_failed();
  const std::size_t drawn = tab_view(active).loaded_html.size();
  const std::string page = shell_page(active);
  round_failed();
  round_failed();
  EXPECT_EQ(tab_view(active).loaded_html.size(), drawn) << "rounds that changed nothing drew the page again";

  post(user_event::MenuCommand{"signout"});
  EXPECT_EQ(tab_view(active).loaded_html.size(), drawn + 1);
  EXPECT_NE(shell_page(active).find("id=\"go\""), std::string::npos) << "the page still shows the account";
}

// The engine gives a press's release to the document under it when the
// release comes: a document drawn in between would take it and the old one
// would never have its click.
TEST_F(AccountSignInTest, APressHeldOverTheWindowHoldsTheAccountPagesNewDrawingUntilItsRelease) {
  start({"https://news.example/"});
  post(user_event::SignInResult{ada(), true});
  const std::uint32_t active = state().window.active_tab;
  const std::size_t drawn = tab_view(active).loaded_html.size();
  FakeWindow& native = native_of(state().window);
  native.pointer = PointerState{Point{200, 300}, true};

  post(user_event::MenuCommand{"signout"});
  EXPECT_FALSE(state().account);
  EXPECT_EQ(tab_view(active).loaded_html.size(), drawn) << "drawn under the held press";

  native.pointer->primary_down = false;
  native.emit(WindowPointerReleased{});
  run();
  ASSERT_EQ(tab_view(active).loaded_html.size(), drawn + 1);
  EXPECT_NE(shell_page(active).find("id=\"go\""), std::string::npos);
  // A later release has nothing left to draw.
  native.emit(WindowPointerReleased{});
  run();
  EXPECT_EQ(tab_view(active).loaded_html.size(), drawn + 1);
}

}  // namespace
}  // namespace velmorin
