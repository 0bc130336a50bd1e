#include "base/machine_name.h"

#include <cstdlib>

#include "base/files.h"
#include "base/unicode.h"

namespace velmorin {
namespace {

// A host name is short; anything larger is not one.
constexpr std::size_t kMaxHostnameFileBytes = 4096;

std::optional<std::string> usable_name(std::string_view value) {
  if (!is_valid_utf8(value)) return std::nullopt;
  const std::string_view trimmed = trim_unicode_whitespace(value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::optional<std::string> machine_name(const EnvLookup& env, const std::filesystem::path& hostname_file) {
  for (const char* variable : {"COMPUTERNAME", "HOSTNAME"})
    if (const char* value = env(variable))
      if (auto name = usable_name(value)) return name;
  if (auto file = read_file(hostname_file, kMaxHostnameFileBytes)) return usable_name(*file);
  return std::nullopt;
}

std::optional<std::string> machine_name() {
  return machine_name([](const char* variable) { return std::getenv(variable); }, "/etc/hostname");
}

}  // namespace velmorin
