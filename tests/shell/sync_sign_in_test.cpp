/*
 * Checks the hooks that tie the shell's signed-in account to sync, by calling them directly on a
 * started shell. One hook turns the account into a token for a sync round, and another writes a
 * renewed token, or a whole renewed account, back into the shell's state. An account counts as the
 * same one only if both issuer and id match, and the issuer also enters the key that separates
 * sync files. Each test must call start() before it sets the account or reads the hooks.
 */
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace velmorin {
namespace {

class SyncSignInTest : public ShellTest {};

AccountState signed_in(AccountIssuer issuer, std::string token) {
  AccountState account;
  account.issuer = std::move(issuer);
  account.id = "acct-1";
  account.email = "a@example.org";
  account.access_token = std::move(token);
  account.expires_at = 1'900'000'000;
  return account;
}

TEST_F(SyncSignInTest, TheSessionsTokenOpensTheCloudProfileAndARenewedOneReplacesIt) {
  start();
  state().account = signed_in({}, "first-token");
  const SyncSignIn& hooks = state().sync.sign_in;
  ASSERT_TRUE(hooks.current_token && hooks.take_refreshed && hooks.make_refresher && hooks.issuer_base_url);

  const auto token = hooks.current_token(*state().account);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->access_token, "first-token");
  EXPECT_EQ(token->expires_at, 1'900'000'000u);
  EXPECT_FALSE(hooks.current_token(signed_in({}, "")));  // no token, no round

  // This token carries no account record, so only the token text and expiry are checked; the
  // expiry of 0 is stored as given.
  hooks.take_refreshed(SyncToken{"second-token", 0});
  EXPECT_EQ(state().account->access_token, "second-token");
  EXPECT_EQ(state().account->expires_at, 0u);

  // No stored session to renew: the round gets no token rather than a stale one.
  EXPECT_FALSE(hooks.make_refresher(*state().account)());
}

// A renewal reads the account afresh: its whole record (a new name, new
// permissions) replaces the shell's, but never another account's.
TEST_F(SyncSignInTest, ARenewedAccountReplacesTheWholeRecordOfTheSameAccountOnly) {
  start();
  state().account = signed_in({}, "first-token");
  const SyncSignIn& hooks = state().sync.sign_in;
  AccountState renewed = signed_in({}, "second-token");
  renewed.display_name = "Ada Renamed";
  renewed.permissions = {"sync", "beta"};
  renewed.refresh_token = "rotated";
  hooks.take_refreshed(SyncToken{renewed.access_token, renewed.expires_at, renewed});
  EXPECT_EQ(state().account, renewed);
  // No run() comes between, so the menu label has to change within the hook call itself.
  EXPECT_EQ(static_cast<FakeMenu&>(*state().app_menu).find("signin")->label, "Signed in: Ada Renamed");

  struct Case {
    const char* what;
    AccountState other;
  } others[] = {
      {"another id", signed_in({}, "x")},
      {"another issuer", signed_in({AccountIssuerKind::Org, "acme"}, "x")},
  };
  // Each case now differs from the shell's account in one part of its identity: this one in the
  // id, the other in the issuer while sharing "acct-1".
  others[0].other.id = "acct-2";
  for (auto& c : others) {
    c.other.display_name = "Someone Else";
    hooks.take_refreshed(SyncToken{"x", 1, c.other});
    EXPECT_EQ(state().account, renewed) << c.what;
  }
}

TEST_F(SyncSignInTest, EachIssuerKeepsItsOwnSyncFiles) {
  start();
  const AccountState own = signed_in({}, "t");
  const AccountState org = signed_in({AccountIssuerKind::Org, "acme"}, "t");
  // Both accounts have the id "acct-1", so only the issuer can make the two keys differ.
  const auto own_key = hash_current_account(state().sync, own);
  const auto org_key = hash_current_account(state().sync, org);
  ASSERT_TRUE(own_key && org_key);
  EXPECT_NE(*own_key, *org_key);
}

}  // namespace
}  // namespace velmorin
