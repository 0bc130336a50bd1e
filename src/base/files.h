#pragma once
// File helpers. Every file the program owns is replaced whole: the new
// content goes to a temporary file in the same folder, is flushed, and is
// renamed over the old one, so a crash or a full disk never leaves it half-written.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorin {

Result<std::string> read_file(const std::filesystem::path& path);
// Writes `content` atomically with the given permission bits (0600 for secrets).
Status write_file_atomically(const std::filesystem::path& path, std::string_view content,
                             unsigned mode = 0644);
// Creates the folder and its missing parents; new folders get `mode`.
Status create_dirs(const std::filesystem::path& path, unsigned mode = 0755);

}  // namespace velmorin
