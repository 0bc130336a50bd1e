#pragma once
// The machine's name as its owner set it, for the labels this browser gives
// itself elsewhere: the device label of the cloud profile and the name the
// password manager shows when pairing.

#include <filesystem>
#include <optional>
#include <string>

#include "base/env_settings.h"

namespace velmorin {

// The first of COMPUTERNAME, HOSTNAME and the host-name file that holds a
// name, with white space trimmed from both ends; a source that is missing,
// not UTF-8 or blank gives way to the next. None when none holds one.
std::optional<std::string> machine_name(const EnvLookup& env, const std::filesystem::path& hostname_file);
// From the process environment and /etc/hostname.
std::optional<std::string> machine_name();

}  // namespace velmorin
