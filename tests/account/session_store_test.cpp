// Where the session lies: both keyring entries, session.json (0600), or nowhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "account/tokens.h"
#include "account_fixture.h"

namespace velmorin {
namespace {

class SessionStoreTest : public AccountTest {
 protected:
  void SetUp() override {
    IdentitySettings settings = identity_settings();
    // This host becomes the issuer of sessions stored without one, as the tests with a bare
    // refresh token show.
    settings.dev_provider_host = "dev.example";
    set_identity_settings(settings);
  }
  // A complete session of the production issuer. Its token "rt-1" differs from the "old" used
  // below, which lets a test make the two keyring entries disagree.
  const Stored record_{"velmorin", "https://velmorin.arko.id/oauth", "rt-1"};
};

TEST_F(SessionStoreTest, KeyringHoldsBothEntriesAndNoFile) {
  auto store = use_fake_store();
  ASSERT_TRUE(ensure_profile_dir());
  // A file is planted first to show that a successful keyring save removes it; otherwise two
  // copies of the session could drift apart.
  ASSERT_TRUE(write_file_atomically(session_file(), "{}"));
  EXPECT_EQ(save_session(record_), SessionStorage::CredentialStore);
  EXPECT_EQ(store->secrets["arko-refresh-token"], "rt-1");
  // The session entry repeats the refresh token. That copy is what lets a later load notice that
  // the two entries do not belong together.
  EXPECT_EQ(store->secrets["arko-session-iam"],
            R"({"account":"velmorin","issuer":"https://velmorin.arko.id/oauth","refresh_token":"rt-1"})");
  EXPECT_FALSE(session_file_exists());
  auto loaded = load_session();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->first, record_);
  EXPECT_EQ(loaded->second, SessionStorage::CredentialStore);

  delete_session();
  EXPECT_TRUE(store->secrets.empty());
  EXPECT_FALSE(load_session());
}

TEST_F(SessionStoreTest, WithoutKeyringTheFileIsOwnerOnly) {
  use_fake_store();
  // The fake store is in place and working, so it is this variable alone that sends the session to
  // the file.
  ScopedEnv off("VELMORIN_NO_KEYSTORE", "");
  EXPECT_EQ(save_session(record_), SessionStorage::File);
  struct stat info {};
  ASSERT_EQ(::stat(session_file().c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and leaves only the permissions to compare.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto text = read_file(session_file());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n  \"account\": \"velmorin\",\n  \"issuer\": \"https://velmorin.arko.id/oauth\",\n  "
            "\"refresh_token\": "
            "\"rt-1\"\n}");
  auto loaded = load_session();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->second, SessionStorage::File);
  delete_session();
  EXPECT_FALSE(session_file_exists());
}

TEST_F(SessionStoreTest, EarlierBuildsAndDisagreeingEntriesLoadAsDevelopmentSessions) {
  auto store = use_fake_store();
  const Stored legacy{"sandbox", "https://dev.example/oauth", "old"};
  // Only the token entry exists, as earlier builds left it. Loading assumes the sandbox account at
  // the development host and writes the missing session entry, so the next load finds a matching
  // pair.
  store->secrets = {{"arko-refresh-token", "old"}};
  auto loaded = load_session();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->first, legacy);
  EXPECT_EQ(store->secrets["arko-session-iam"], write_stored_compact(legacy));

  // The session entry now names "rt-1" while the token entry still holds "old". The token entry
  // wins: its token is kept, the account and issuer of the other entry are discarded, and that
  // entry is rewritten to agree.
  store->secrets["arko-session-iam"] = write_stored_compact(record_);  // names another token
  loaded = load_session();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->first, legacy);
  EXPECT_EQ(store->secrets["arko-session-iam"], write_stored_compact(legacy));
}

TEST_F(SessionStoreTest, AFileSessionMovesIntoTheKeyring) {
  ASSERT_TRUE(ensure_profile_dir());
  // The record has neither account nor issuer, so it loads as a sandbox session. Loading also has
  // a side effect here: the token goes into the keyring and the file is deleted.
  ASSERT_TRUE(write_file_atomically(session_file(), R"({"refresh_token":"bare"})"));
  auto store = use_fake_store();
  auto loaded = load_session();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->first.account, "sandbox");
  EXPECT_EQ(loaded->second, SessionStorage::CredentialStore);
  EXPECT_FALSE(session_file_exists());
  EXPECT_EQ(store->secrets["arko-refresh-token"], "bare");
}

TEST_F(SessionStoreTest, UnusableFilesGiveNoSessionAndStay) {
  ASSERT_TRUE(ensure_profile_dir());
  // An empty token, text that is not JSON and a record without a token all count as no session.
  // The file is left in place, so loading does not destroy what it cannot read.
  for (std::string_view text : {R"({"refresh_token":""})", "not json", R"({"issuer":"x"})"}) {
    ASSERT_TRUE(write_file_atomically(session_file(), text));
    EXPECT_FALSE(load_session()) << text;
    EXPECT_TRUE(session_file_exists()) << text;
  }
}

TEST_F(SessionStoreTest, AFailingKeyringFallsBackToTheFile) {
  auto store = use_fake_store();
  // From here on the store reports failures, so saving has to fall back, and deleting has to get
  // past the keyring error to reach the file.
  store->fail = true;
  EXPECT_EQ(save_session(record_), SessionStorage::File);
  EXPECT_TRUE(session_file_exists());
  delete_session();  // failures while deleting are ignored
  EXPECT_FALSE(session_file_exists());
}

TEST_F(SessionStoreTest, AnAccountWithoutRefreshTokenLeavesTheStoredSession) {
  auto store = use_fake_store();
  save_session(record_);
  // A default account has an empty refresh token. There is nothing to store for it, and the
  // session saved before must not be overwritten with a blank one.
  AccountState account;
  EXPECT_EQ(store_account_session(account), SessionStorage::SessionOnly);
  EXPECT_EQ(store->secrets["arko-refresh-token"], "rt-1");
}

TEST_F(SessionStoreTest, AStaleGenerationCannotWrite) {
  auto store = use_fake_store();
  // The generation is taken before the sign-out, as a running refresh would do. delete_session()
  // moves it on, so the late write is refused and cannot bring the session back; a write with the
  // current generation goes through.
  const std::uint64_t before = session_generation();
  delete_session();  // a sign-out while a refresh was under way
  EXPECT_FALSE(save_session_if_current(record_, before));
  EXPECT_TRUE(store->secrets.empty());
  EXPECT_FALSE(session_file_exists());
  EXPECT_EQ(save_session_if_current(record_, session_generation()), SessionStorage::CredentialStore);
}

}  // namespace
}  // namespace velmorin
