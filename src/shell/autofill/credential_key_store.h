#pragma once
// The password-manager bridge on the desktop's credential store, and the
// bridge the browser opens at start-up.

#include <filesystem>
#include <memory>

#include "passwords/key_store.h"
#include "passwords/lockwen_bridge.h"
#include "platform/credential_store.h"

namespace velmorin {

class Platform;

// The bridge's KeyStore over a CredentialStore. The store's calls are
// serialised: the pairing, suggestion and fill threads share it.
std::shared_ptr<KeyStore> make_credential_key_store(std::unique_ptr<CredentialStore> store);

// The bridge of this run: the credential store when one answers and
// VELMORIN_NO_KEYSTORE is unset, otherwise the pairing lives in the profile folder.
std::shared_ptr<LockwenBridge> open_lockwen_bridge(Platform& platform,
                                                   const std::filesystem::path& profile_dir);

}  // namespace velmorin
