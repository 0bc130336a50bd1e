/*
 * Reads settings through the caller's lookup, treats an empty variable as an unset one, and
 * provides the path check and error text for refusing a value.
 */
#include "base/env_settings.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace velmorin {

std::optional<std::string> env_value(const EnvLookup& lookup, const char* name) {
  const char* value = lookup(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::unexpected<Error> bad_env_value(const char* name, std::string_view why) {
  return fail(fmt::format("{}: {}", name, why));
}

bool is_absolute_file_path(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file(path);
  // A relative path is refused before the disk is consulted. Passing error_code makes a failed
  // file query return false instead of throwing.
  return file.is_absolute() && std::filesystem::is_regular_file(file, error);
}

}  // namespace velmorin
