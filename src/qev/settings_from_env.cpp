/*
 * Lays the registry settings named in the environment over the current ones and puts them into use
 * only when every variable that is set holds an acceptable value. The merging works on its own
 * copy and reads variables through a lookup function, so it can run without the real environment.
 * The function called at start supplies getenv and replaces the active settings in one step, after
 * the whole merge has succeeded.
 */
#include "qev/settings_from_env.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/encoding.h"

namespace velmorin::qev {
namespace {

Status check_registry_url(const std::string& url) {
  constexpr std::string_view kScheme = "https://";
  constexpr std::string_view kPath = "/registry";
  if (!url.starts_with(kScheme))
    return bad_env_value(kRegistryUrlVariable, "the registry is only reached over https://");
  // Refuses spaces, control characters and bytes outside ASCII, together with the marks that would
  // start a query, a fragment or a user part, so that what remains is a host, a port and a path.
  for (unsigned char c : url)
    if (c <= ' ' || c >= 0x7f || c == '?' || c == '#' || c == '@' || c == '\\')
      return bad_env_value(kRegistryUrlVariable,
                           "only a plain https://host[:port]/registry address is accepted");
  if (!url.ends_with(kPath) || url.size() <= kScheme.size() + kPath.size() ||
      url.find('/', kScheme.size()) != url.size() - kPath.size())
    return bad_env_value(kRegistryUrlVariable, "the address must be https://host[:port]/registry");
  return {};
}

bool is_ip_literal(const std::string& address) {
  // Sixteen bytes hold an IPv6 address, the larger of the two forms. The parsed bytes are dropped,
  // as only the success of the parse matters; a host name fails both attempts.
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, address.c_str(), buffer) == 1 ||
         ::inet_pton(AF_INET6, address.c_str(), buffer) == 1;
}

}  // namespace

Result<QevSettings> settings_with_environment(QevSettings built_in, const EnvLookup& lookup) {
  QevSettings settings = std::move(built_in);
  if (auto url = env_value(lookup, kRegistryUrlVariable)) {
    if (auto checked = check_registry_url(*url); !checked) return std::unexpected(checked.error());
    settings.registry_base_url = std::move(*url);
  }
  if (auto address = env_value(lookup, kRegistryAddressVariable)) {
    if (!is_ip_literal(*address)) return bad_env_value(kRegistryAddressVariable, "not an IP address");
    settings.registry_address = std::move(*address);
  }
  if (auto key = env_value(lookup, kRegistryKeyVariable)) {
    // Decoded only to check its length; the text itself is stored, and the registry code decodes
    // it again whenever it needs the key.
    auto bytes = decode_base64(*key);
    if (!bytes || bytes->size() != 32)
      return bad_env_value(kRegistryKeyVariable,
                           "not an Ed25519 public key (44 characters of standard base64)");
    settings.registry_public_key = std::move(*key);
  }
  if (auto ca_file = env_value(lookup, kExtraCaFileVariable)) {
    if (!is_absolute_file_path(*ca_file))
      return bad_env_value(kExtraCaFileVariable, "not the absolute path of a file");
    settings.extra_ca_file = std::move(*ca_file);
  }
  return settings;
}

void apply_qev_settings_from_environment() {
  auto settings =
      settings_with_environment(qev_settings(), [](const char* name) { return std::getenv(name); });
  // Returning before set_qev_settings leaves the active settings whole, even if some variables
  // were good.
  if (!settings) {
    std::fprintf(stderr, "QEV registry settings kept as built: %s\n", settings.error().display().c_str());
    return;
  }
  set_qev_settings(std::move(*settings));
}

}  // namespace velmorin::qev
