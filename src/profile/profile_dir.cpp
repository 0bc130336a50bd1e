/*
 * Finds the folder that holds the profile and hands out paths inside it. The base folder is looked
 * up anew on every call from environment variables, the password database and the temporary
 * folder, in that order. Only ensure_profile_dir creates the folder, so a caller that writes calls
 * it first, while plain path building and reading leave it uncreated.
 */
#include "profile/profile_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/files.h"
#include "base/trace.h"

namespace velmorin {
namespace {

constexpr std::string_view kProductFolder = "Velmorin";

// An environment value usable as a base folder: set, non-empty and absolute.
std::optional<std::filesystem::path> absolute_env_dir(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  std::filesystem::path path(value);
  // A relative value would make the profile depend on the working folder, so it counts as unset.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> home_dir() {
  if (auto home = absolute_env_dir("HOME")) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) {
    std::filesystem::path path(entry->pw_dir);
    if (path.is_absolute()) return path;
  }
  return std::nullopt;
}

// With only HOME=/home/u set, the profile becomes /home/u/.local/share/Velmorin.
std::filesystem::path data_base_dir() {
  if (auto local = absolute_env_dir("LOCALAPPDATA")) return *local;
  if (auto xdg = absolute_env_dir("XDG_DATA_HOME")) return *xdg;
  if (auto home = home_dir()) return *home / ".local" / "share";
  std::error_code ec;
  auto temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : temp;
}

}  // namespace

std::filesystem::path resolve_profile_dir() {
  return data_base_dir() / kProductFolder;
}

Result<std::filesystem::path> ensure_profile_dir() {
  auto dir = resolve_profile_dir();
  VELMORIN_TRY_CONTEXT(create_dirs(dir, 0700), "creating the profile folder");
  // A folder made by an older version, or by hand, may be open to others;
  // it holds the store, the cookies and the sign-in session.
  if (::chmod(dir.c_str(), 0700) != 0)
    return fail("cannot make the profile folder " + dir.string() + " private: " + std::strerror(errno));
  return dir;
}

std::filesystem::path profile_file(std::string_view name) {
  return resolve_profile_dir() / name;
}

Result<std::string> read_profile_file(std::string_view name, std::size_t max_bytes) {
  const auto path = profile_file(name);
  auto text = read_file(path, max_bytes, LinkPolicy::Refuse);
  std::error_code ec;
  // symlink_status does not follow links, so a refused link is reported even when its target is
  // gone, while a file not yet written stays silent.
  if (!text && std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found)
    trace_warning("velmorin_profile", text.error().display());
  return text;
}

}  // namespace velmorin
