#pragma once
// The registry settings as the environment names them at start, over the
// built-in ones: a deployment (or a test) can point the browser at another
// signed registry without a rebuild. Nothing here relaxes a check: the
// registry is still reached over https, its host's certificate is still
// validated and every file it serves must carry a signature by the key set.

#include <string>

#include "base/env_settings.h"
#include "base/result.h"
#include "qev/config.h"

namespace velmorin::qev {

inline constexpr const char* kRegistryUrlVariable = "VELMORIN_QEV_REGISTRY_URL";
inline constexpr const char* kRegistryAddressVariable = "VELMORIN_QEV_REGISTRY_ADDRESS";
inline constexpr const char* kRegistryKeyVariable = "VELMORIN_QEV_REGISTRY_KEY";
inline constexpr const char* kExtraCaFileVariable = "VELMORIN_QEV_EXTRA_CA_FILE";

// `built_in` with every variable that is set (and not empty) put in its place.
// One bad value fails the whole: a registry address paired with the wrong key
// would only turn every lookup into a confusing failure later.
Result<QevSettings> settings_with_environment(QevSettings built_in, const EnvLookup& lookup);

// Reads the process environment once at start; on a bad value it says why on
// standard error and keeps the built-in settings.
void apply_qev_settings_from_environment();

}  // namespace velmorin::qev
