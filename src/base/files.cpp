#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/random.h"
#include "base/encoding.h"

namespace velmorin {
namespace {

std::unexpected<Error> errno_error(std::string_view what, const std::filesystem::path& path) {
  return fail(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno_error("cannot open", path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return errno_error("cannot read", path);
  return std::move(buffer).str();
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view content, unsigned mode) {
  auto folder = path.parent_path();
  if (folder.empty()) folder = ".";
  auto temp = folder / ("." + path.filename().string() + "." + hex_lower(random_bytes(6)) + ".tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errno_error("cannot create", temp);
  std::size_t written = 0;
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
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return errno_error("cannot create folder", partial);
  }
  return ok();
}

}  // namespace velmorin
