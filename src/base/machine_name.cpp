#include "base/machine_name.h"

#include <cstdlib>

#include "base/files.h"
#include "base/unicode.h"

namespace velmorin {
namespace {

// A host name is short; anything larger is not one.
constexpr std::size_t kMaxHostnameFileBytes = 4096;

// The trimmed name of a source that is valid text; none for one that is not,
// or for a blank one that gives way to the next source.
std::optional<std::string> name_of_source(std::string_view value, BlankMachineName blank) {
  if (!is_valid_utf8(value)) return std::nullopt;
  const std::string_view trimmed = trim_unicode_whitespace(value);
  if (trimmed.empty() && blank == BlankMachineName::FallsThrough) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::optional<std::string> machine_name(const EnvLookup& env, const std::filesystem::path& hostname_file,
                                        BlankMachineName blank) {
  for (const char* variable : {"COMPUTERNAME", "HOSTNAME"})
    if (const char* value = env(variable))
      if (auto name = name_of_source(value, blank)) return name;
  if (auto file = read_file(hostname_file, kMaxHostnameFileBytes))
    if (auto name = name_of_source(*file, blank); name && !name->empty()) return name;
  return std::nullopt;
}

std::optional<std::string> machine_name(BlankMachineName blank) {
  return machine_name([](const char* variable) { return std::getenv(variable); }, "/etc/hostname", blank);
}

}  // namespace velmorin
