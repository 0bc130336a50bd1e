#pragma once
// The machine's name as its owner set it, for the labels this browser gives
// itself elsewhere: the device label of the cloud profile and the name the
// password manager shows when pairing.

#include <filesystem>
#include <optional>
#include <string>

#include "base/env_settings.h"

namespace velmorin {

// What a source that is present but blank means. The pairing name looks on
// to the next source; the device label takes the first source that is set
// as the owner's choice, blank or not, so a blank COMPUTERNAME names no host.
enum class BlankMachineName { FallsThrough, IsTheName };

// The first of COMPUTERNAME, HOSTNAME and the host-name file that holds a
// name, with white space trimmed from both ends; a source that is missing or
// not UTF-8 gives way to the next, and so does a blank one unless `blank`
// says it is the name (the result is then empty). None when no source holds one.
std::optional<std::string> machine_name(const EnvLookup& env, const std::filesystem::path& hostname_file,
                                        BlankMachineName blank = BlankMachineName::FallsThrough);
// From the process environment and /etc/hostname.
std::optional<std::string> machine_name(BlankMachineName blank = BlankMachineName::FallsThrough);

}  // namespace velmorin
