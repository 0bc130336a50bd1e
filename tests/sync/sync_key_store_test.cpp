// Where a device keeps each account's sync key: the keyring first, the
// owner-only key file only without one; a key found in a file moves into the
// keyring, and what the keyring holds outweighs any file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "account/session_store.h"
#include "base/encoding.h"
#include "base/files.h"
#include "platform/fake/fake_platform.h"
#include "sync/crypto.h"
#include "sync/sync_files.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

constexpr std::string_view kAccount = "0123456789abcdef";
const std::string kEntry = "sync-key-0123456789abcdef";

class SyncKeyStore : public ::testing::Test {
 protected:
  SyncKeyStore() { install_credential_store(keyring_); }
  ~SyncKeyStore() override { install_credential_store(nullptr); }

  std::filesystem::path key_file() const { return folder_ / "key-0123456789abcdef.txt"; }
  void write_key_file(std::string_view text) const {
    ASSERT_TRUE(create_dirs(folder_, 0700));
    ASSERT_TRUE(write_file_atomically(key_file(), text, 0600));
  }

  TempDir dir_;
  std::filesystem::path folder_ = dir_.path() / "sync";
  ScopedEnv keystore_switch_{"VELMORIN_NO_KEYSTORE", nullptr};
  std::shared_ptr<FakeCredentialStore> keyring_ = std::make_shared<FakeCredentialStore>();
  SecretKey key_ = random_secret_key();
  std::string stored_text_ = encode_base64url(key_.span());
};

TEST_F(SyncKeyStore, AKeyIsStoredInTheKeyringAndAnOldKeyFileIsRemoved) {
  write_key_file(encode_base64url(random_secret_key().span()));
  ASSERT_TRUE(store_sync_key(folder_, kAccount, key_));
  EXPECT_EQ(keyring_->secrets[kEntry], stored_text_);
  EXPECT_FALSE(std::filesystem::exists(key_file()));
  EXPECT_EQ(load_sync_key(folder_, kAccount), key_);
  EXPECT_FALSE(load_sync_key(folder_, "fedcba9876543210"));
}

TEST_F(SyncKeyStore, AKeyFoundInAFileMovesIntoTheKeyring) {
  write_key_file(stored_text_ + "\n");
  EXPECT_EQ(load_sync_key(folder_, kAccount), key_);
  EXPECT_EQ(keyring_->secrets[kEntry], stored_text_);
  EXPECT_FALSE(std::filesystem::exists(key_file()));
  EXPECT_EQ(load_sync_key(folder_, kAccount), key_);  // now from the keyring
}

TEST_F(SyncKeyStore, WhatTheKeyringHoldsOutweighsAFile) {
  write_key_file(stored_text_);
  keyring_->secrets[kEntry] = stored_text_ + "=";  // not a stored key: the device asks for its code
  EXPECT_FALSE(load_sync_key(folder_, kAccount));
  keyring_->secrets[kEntry] = encode_base64url(random_secret_key().span());
  EXPECT_NE(load_sync_key(folder_, kAccount), key_);
}

// Without a keyring to use, the key lives in the owner-only file and stays there.
TEST_F(SyncKeyStore, WithoutAKeyringTheKeyFileServes) {
  struct Case {
    const char* name;
    const char* keystore_switch;  // VELMORIN_NO_KEYSTORE
    bool installed;
    bool refusing;
  };
  const Case cases[] = {
      {"the switch set, empty", "", true, false},
      {"the switch set", "1", true, false},
      {"no keyring installed", nullptr, false, false},
      {"a keyring that refuses", nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_);
    keyring_->secrets.clear();
    keyring_->fail = c.refusing;
    ScopedEnv keystore_switch("VELMORIN_NO_KEYSTORE", c.keystore_switch);
    install_credential_store(c.installed ? keyring_ : nullptr);

    ASSERT_TRUE(store_sync_key(folder_, kAccount, key_));
    EXPECT_EQ(read_file(key_file()), stored_text_);
    struct stat st {};
    ASSERT_EQ(::stat(key_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(load_sync_key(folder_, kAccount), key_);
    EXPECT_TRUE(std::filesystem::exists(key_file()));
    EXPECT_TRUE(keyring_->secrets.empty());
  }
}

}  // namespace
}  // namespace velmorin
