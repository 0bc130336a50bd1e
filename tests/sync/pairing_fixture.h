#pragma once
// A device's sync controller for pairing tests that need no service: its
// own sync folder, the sign-in hook that names the account's files, and no
// token, so no worker starts. The service address points at a closed local
// port so that nothing can leave the machine.

#include <optional>
#include <string>

#include "sync/apply_pairing_event.h"
#include "sync/cloud_browser.h"
#include "sync/recovery_code.h"
#include "sync/sync_files.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace velmorin::sync_testing {

// 2026-12-14, as ms since the Unix epoch.
inline constexpr std::uint64_t kNow = 1'797'206'400'000;

// A service call's failure, as a result of any kind.
template <class Failure>
std::unexpected<ProfileError> fails(Failure error) {
  return std::unexpected(ProfileError(std::move(error)));
}

struct OfflineDevice {
  ScopedEnv store_url{"VELMORIN_PROFILE_STORE", "http://127.0.0.1:9"};
  ScopedEnv no_keystore{"VELMORIN_NO_KEYSTORE", ""};
  TempDir dir;
  SyncController controller = create_sync_controller(dir.path() / "sync");
  AccountState account = account_named("alice");

  OfflineDevice() {
    controller.sign_in.issuer_base_url = [](const AccountState&) { return std::string(kIssuer); };
  }

  std::string account_key() const { return *hash_current_account(controller, account); }

  // This device now holds the cloud profile's key.
  SecretBytes give_key(const SecretKey& key) {
    EXPECT_TRUE(store_sync_key(controller.sync_folder, account_key(), key));
    return format_recovery_code(key);
  }

  PairingOutcome apply(PairingActivity activity, std::uint64_t now = kNow) {
    return apply_pairing_event(controller, PairingEvent{std::nullopt, std::move(activity), account_key()},
                               account, now);
  }
};

}  // namespace velmorin::sync_testing
