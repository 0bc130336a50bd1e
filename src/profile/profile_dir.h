#pragma once
// Where the profile lives. Every file of the program is under this one folder.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorin {

// The profile folder, "Velmorin" under the first of: $LOCALAPPDATA, $XDG_DATA_HOME,
// ~/.local/share, the temporary folder. Empty or relative values are passed over,
// so the profile never depends on the current folder. Never fails; creates nothing.
std::filesystem::path resolve_profile_dir();

// Creates the profile folder when missing and makes it owner-only (0700),
// also when it already existed with a wider mode: it holds the user's
// history, cookies, sessions and keys. Gives its path.
Result<std::filesystem::path> ensure_profile_dir();

// The path of one file in the profile folder.
std::filesystem::path profile_file(std::string_view name);

// Reads one of the program's own files in the profile folder: a regular file
// of at most `max_bytes`, never through a symbolic link. A file that is there
// but refused is reported as a warning trace, as well as in the error.
Result<std::string> read_profile_file(std::string_view name, std::size_t max_bytes);

}  // namespace velmorin
