/*
 * Adapts the platform's credential store to the KeyStore interface and hands it to the bridge.
 * Every call takes the same mutex, and the plain strings made here for secrets are wiped after
 * use.
 */
#include "shell/autofill/credential_key_store.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "passwords/secret.h"
#include "platform/platform.h"

namespace velmorin {

namespace {

class CredentialKeyStore final : public KeyStore {
 public:
  explicit CredentialKeyStore(std::unique_ptr<CredentialStore> store) : store_(std::move(store)) {}

  Result<SecretString> read_secret(std::string_view name) override {
    std::lock_guard lock(mutex_);
    auto read = store_->read(std::string(name));
    if (!read) return std::unexpected(read.error());
    // The secret has to be built before the wipe; the other way round it would hold wiped text.
    SecretString secret(*read);
    wipe_string(*read);
    return secret;
  }

  Status write_secret(std::string_view name, std::string_view secret) override {
    std::lock_guard lock(mutex_);
    // A named copy, because a temporary couldn't be wiped afterwards. The wipe runs whether or not
    // the write succeeded.
    std::string copy(secret);
    Status written = store_->write(std::string(name), copy);
    wipe_string(copy);
    return written;
  }

  Status delete_secret(std::string_view name) override {
    std::lock_guard lock(mutex_);
    return store_->remove(std::string(name));
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<CredentialStore> store_;
};

}  // namespace

std::shared_ptr<KeyStore> make_credential_key_store(std::unique_ptr<CredentialStore> store) {
  if (!store) return nullptr;
  return std::make_shared<CredentialKeyStore>(std::move(store));
}

std::shared_ptr<LockwenBridge> open_lockwen_bridge(Platform& platform,
                                                   const std::filesystem::path& profile_dir) {
  LockwenSetup setup;
  setup.profile_dir = profile_dir;
  // Only the variable's presence counts, so setting it to "0" still skips the credential store.
  if (std::getenv("VELMORIN_NO_KEYSTORE") == nullptr)
    setup.key_store = make_credential_key_store(platform.open_credential_store("Velmorin"));
  return std::make_shared<LockwenBridge>(std::move(setup));
}

}  // namespace velmorin
