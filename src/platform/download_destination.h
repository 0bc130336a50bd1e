#pragma once
// Where the engine saves a download: the downloads folder and a name in it
// that no file has yet. The name is taken by creating the file, so two
// downloads of the same name at once, or a file that appears meanwhile, are
// never overwritten. Used by every backend.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorin {

// The name the server or page suggested, reduced to a plain file name: no
// folders, not "." or "..", not longer than a file system takes; "file" when
// nothing usable is left.
std::string safe_download_name(std::string_view suggested);

// Creates the folder when missing and an empty file in it named `name`, or,
// when that exists, "stem (1).ext", "stem (2).ext", ... (".tar.gz" and its
// kind stay whole). Gives the created file's path.
Result<std::filesystem::path> reserve_download_path(const std::filesystem::path& folder,
                                                    std::string_view name);

}  // namespace velmorin
