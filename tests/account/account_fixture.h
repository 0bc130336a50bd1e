/*
 * Keeps process-wide account state from leaking between tests. The constructor body resets sign-in
 * state and the credential store after the members have set up the environment; the destructor
 * body resets both again and puts the identity settings back before those members are destroyed.
 */
#pragma once
// A fresh profile folder, a fresh sign-in state and, when asked, an in-memory
// credential store for the account code.

#include <gtest/gtest.h>

#include <memory>

#include "account/identity_config.h"
#include "account/session_store.h"
#include "account/sign_in_state.h"
#include "base/files.h"
#include "platform/fake/fake_platform.h"
#include "profile/profile_dir.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace velmorin {

class AccountTest : public ::testing::Test {
 protected:
  AccountTest() : saved_settings_(identity_settings()) {
    reset_sign_in_state();
    install_credential_store(nullptr);
  }
  ~AccountTest() override {
    install_credential_store(nullptr);
    reset_sign_in_state();
    set_identity_settings(saved_settings_);
  }

  std::shared_ptr<FakeCredentialStore> use_fake_store() {
    auto store = std::make_shared<FakeCredentialStore>();
    install_credential_store(store);
    return store;
  }
  std::filesystem::path session_file() const { return profile_file("session.json"); }
  bool session_file_exists() const { return std::filesystem::exists(session_file()); }

  // Must stay above profile_, whose initializer reads this path: members are built in declaration
  // order and destroyed in reverse.
  TempDir home_;
  ScopedEnv profile_{"LOCALAPPDATA", home_.path().c_str()};
  ScopedEnv keystore_{"VELMORIN_NO_KEYSTORE", nullptr};
  IdentitySettings saved_settings_;
};

}  // namespace velmorin
