#pragma once
// File helpers. Every file the program owns is replaced whole: the new
// content goes to a temporary file in the same folder, is flushed, and is
// renamed over the old one, so a crash or a full disk never leaves it half-written.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorin {

// A cap generous enough for the largest list the program reads.
inline constexpr std::size_t kDefaultReadCap = std::size_t{64} << 20;

// Whether a symbolic link as the last part of the path is read through. The
// program's own files in the profile are never links: one there was put by
// someone else, to make the program read or append somewhere it should not.
enum class LinkPolicy { Follow, Refuse };

// Reads a regular file whole. A FIFO, device or folder is refused before
// anything is read (a FIFO would block, /dev/zero would never end), and so
// is a file larger than `max_bytes`.
Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes = kDefaultReadCap,
                              LinkPolicy links = LinkPolicy::Follow);
// Opens a file for reading or appending (`flags` as for open(2), plus mode
// for O_CREAT) without blocking on a FIFO, and only when it is a regular file.
// Gives the descriptor, in blocking mode, or the error.
Result<int> open_regular_file(const std::filesystem::path& path, int flags, LinkPolicy links,
                              unsigned mode = 0600);
// Writes `content` atomically with the given permission bits (0600 for secrets).
Status write_file_atomically(const std::filesystem::path& path, std::string_view content,
                             unsigned mode = 0644);
// Creates the folder and its missing parents; new folders get `mode`.
Status create_dirs(const std::filesystem::path& path, unsigned mode = 0755);

}  // namespace velmorin
