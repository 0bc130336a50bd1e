#pragma once
// The identity settings as the environment names them at start, over the
// built-in ones: a deployment (or a test) can point sign-in at another
// identity service without a rebuild. Nothing here relaxes a check: the
// service is still reached over https with its certificate validated (an
// extra authority is added to the system's, never put in their place), and
// the development provider still opens only for the code whose digest is set.

#include "account/identity_config.h"
#include "base/env_settings.h"
#include "base/result.h"

namespace velmorin {

inline constexpr const char* kIdentityDomainVariable = "VELMORIN_IDENTITY_DOMAIN";
inline constexpr const char* kIdentityDevHostVariable = "VELMORIN_IDENTITY_DEV_HOST";
inline constexpr const char* kIdentityDevNameVariable = "VELMORIN_IDENTITY_DEV_NAME";
inline constexpr const char* kIdentityProductionClientVariable = "VELMORIN_IDENTITY_PRODUCTION_CLIENT_ID";
inline constexpr const char* kIdentityDevClientVariable = "VELMORIN_IDENTITY_DEV_CLIENT_ID";
inline constexpr const char* kIdentityDevDigestVariable = "VELMORIN_IDENTITY_DEV_DIGEST";
inline constexpr const char* kIdentityAddressVariable = "VELMORIN_IDENTITY_ADDRESS";
inline constexpr const char* kIdentityExtraCaFileVariable = "VELMORIN_IDENTITY_EXTRA_CA_FILE";

// `built_in` with every variable that is set (and not empty) put in its place.
// One bad value fails the whole: half a service's settings would only send
// tokens to the wrong place or turn every sign-in into a confusing failure.
Result<IdentitySettings> identity_settings_with_environment(IdentitySettings built_in,
                                                            const EnvLookup& lookup);

// Reads the process environment once at start; on a bad value it says why on
// standard error and keeps the built-in settings.
void apply_identity_settings_from_environment();

}  // namespace velmorin
