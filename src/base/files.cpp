/*
 * Reads files whole under a size cap and replaces them through a temporary file. Reading goes
 * through open_regular_file, which hands back a descriptor only after checking the opened file's
 * type, so read_file can rely on a plain file and must close the descriptor itself. Writing fills
 * and flushes a new file before the rename that puts it under its final name. Failed system calls
 * become Error values worded by errno_error.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/encoding.h"
#include "base/random.h"

namespace velmorin {
namespace {

// Reads errno, so it has to run before any cleanup: close and unlink may overwrite the code of the
// call that failed.
std::unexpected<Error> errno_error(std::string_view what, const std::filesystem::path& path) {
  return fail(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

Result<int> open_regular_file(const std::filesystem::path& path, int flags, LinkPolicy links, unsigned mode) {
  // Non-blocking for the open itself: opening a FIFO for reading would wait
  // for a writer that never comes.
  flags |= O_NONBLOCK | O_CLOEXEC;
  if (links == LinkPolicy::Refuse) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) {
    if (errno == ELOOP && links == LinkPolicy::Refuse)
      return fail(path.string() + " is a symbolic link, which is not followed");
    return errno_error("cannot open", path);
  }
  // The check asks about the descriptor, not the path, so it describes the very file that was
  // opened even if the path is changed meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    auto err = errno_error("cannot inspect", path);
    ::close(fd);
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(path.string() + " is not a regular file");
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes, LinkPolicy links) {
  int fd = VELMORIN_TRY(open_regular_file(path, O_RDONLY, links));
  auto too_large = [&] {
    return fail(path.string() + " is larger than " + std::to_string(max_bytes) + " bytes");
  };
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return too_large();
  }
  // The size is checked again while reading: the file may grow meanwhile.
  std::string content;
  // One byte more than the reported size lets the end show without growing the buffer: a 10-byte
  // file gets 11, the first read fills 10 and the next returns 0. Growth stops at max_bytes + 1,
  // enough to prove the file too large.
  content.resize(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), max_bytes) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == content.size()) {
      if (content.size() > max_bytes) break;
      content.resize(std::min(max_bytes + 1, content.size() * 2));
    }
    ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto err = errno_error("cannot read", path);
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (filled > max_bytes) return too_large();
  content.resize(filled);
  return content;
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view content, unsigned mode) {
  auto folder = path.parent_path();
  if (folder.empty()) folder = ".";
  auto temp = folder / ("." + path.filename().string() + "." + hex_lower(random_bytes(6)) + ".tmp");
  // O_EXCL makes a name already in use an error instead of writing into that file.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errno_error("cannot create", temp);
  std::size_t written = 0;
  // write may take only part of the content, so each round goes on from what is already stored.
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto err = errno_error("cannot write", temp);
      ::close(fd);
      ::unlink(temp.c_str());
      return err;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    auto err = errno_error("cannot flush", temp);
    ::unlink(temp.c_str());
    return err;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    auto err = errno_error("cannot replace", path);
    ::unlink(temp.c_str());
    return err;
  }
  return ok();
}

Status create_dirs(const std::filesystem::path& path, unsigned mode) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return ok();
  std::filesystem::path partial;
  for (const auto& piece : path) {
    partial /= piece;
    if (std::filesystem::is_directory(partial, ec)) continue;
    // EEXIST passes because another process may make the folder after the check.
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
      return errno_error("cannot create folder", partial);
  }
  return ok();
}

}  // namespace velmorin
