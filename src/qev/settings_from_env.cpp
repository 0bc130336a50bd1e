#include "qev/settings_from_env.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "base/encoding.h"

namespace velmorin::qev {
namespace {

// The value of a variable that is set and not empty.
std::optional<std::string> value_of(const EnvLookup& lookup, const char* name) {
  const char* value = lookup(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::unexpected<Error> bad(const char* name, std::string_view why) {
  return fail(fmt::format("{}: {}", name, why));
}

Status check_registry_url(const std::string& url) {
  constexpr std::string_view kScheme = "https://";
  constexpr std::string_view kPath = "/registry";
  if (!url.starts_with(kScheme))
    return bad(kRegistryUrlVariable, "the registry is only reached over https://");
  for (unsigned char c : url)
    if (c <= ' ' || c >= 0x7f || c == '?' || c == '#' || c == '@' || c == '\\')
      return bad(kRegistryUrlVariable, "only a plain https://host[:port]/registry address is accepted");
  if (!url.ends_with(kPath) || url.size() <= kScheme.size() + kPath.size() ||
      url.find('/', kScheme.size()) != url.size() - kPath.size())
    return bad(kRegistryUrlVariable, "the address must be https://host[:port]/registry");
  return {};
}

bool is_ip_literal(const std::string& address) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, address.c_str(), buffer) == 1 ||
         ::inet_pton(AF_INET6, address.c_str(), buffer) == 1;
}

}  // namespace

Result<QevSettings> settings_with_environment(QevSettings built_in, const EnvLookup& lookup) {
  QevSettings settings = std::move(built_in);
  if (auto url = value_of(lookup, kRegistryUrlVariable)) {
    if (auto checked = check_registry_url(*url); !checked) return std::unexpected(checked.error());
    settings.registry_base_url = std::move(*url);
  }
  if (auto address = value_of(lookup, kRegistryAddressVariable)) {
    if (!is_ip_literal(*address)) return bad(kRegistryAddressVariable, "not an IP address");
    settings.registry_address = std::move(*address);
  }
  if (auto key = value_of(lookup, kRegistryKeyVariable)) {
    auto bytes = decode_base64(*key);
    if (!bytes || bytes->size() != 32)
      return bad(kRegistryKeyVariable, "not an Ed25519 public key (44 characters of standard base64)");
    settings.registry_public_key = std::move(*key);
  }
  if (auto ca_file = value_of(lookup, kExtraCaFileVariable)) {
    std::error_code error;
    const std::filesystem::path path(*ca_file);
    if (!path.is_absolute() || !std::filesystem::is_regular_file(path, error))
      return bad(kExtraCaFileVariable, "not the absolute path of a file");
    settings.extra_ca_file = std::move(*ca_file);
  }
  return settings;
}

void apply_qev_settings_from_environment() {
  auto settings =
      settings_with_environment(qev_settings(), [](const char* name) { return std::getenv(name); });
  if (!settings) {
    std::fprintf(stderr, "QEV registry settings kept as built: %s\n", settings.error().display().c_str());
    return;
  }
  set_qev_settings(std::move(*settings));
}

}  // namespace velmorin::qev
