#pragma once
// The desktop's Secret Service (through libsecret) as the credential store.

#include <memory>
#include <string>

#include "platform/credential_store.h"

namespace velmorin {

// A store of the secrets of `service`, or none when no Secret Service answers
// on the session bus.
std::unique_ptr<CredentialStore> open_secret_service_store(const std::string& service);

}  // namespace velmorin
