#pragma once
// Where the profile lives. Every file of the program is under this one folder.

#include <filesystem>

#include "base/result.h"

namespace velmorin {

// The profile folder, "Velmorin" under the first of: $LOCALAPPDATA, $XDG_DATA_HOME,
// ~/.local/share, the temporary folder. Empty or relative values are passed over,
// so the profile never depends on the current folder. Never fails; creates nothing.
std::filesystem::path resolve_profile_dir();

// Creates the profile folder when missing (mode 0700: it holds the user's
// history, sessions and keys) and gives its path.
Result<std::filesystem::path> ensure_profile_dir();

// The path of one file in the profile folder.
std::filesystem::path profile_file(std::string_view name);

}  // namespace velmorin
