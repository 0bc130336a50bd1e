/*
 * Checks environment values and lays them over a given set of identity settings.
 * identity_settings_with_environment works on its own copy: a table pairs each text variable with
 * its target and check, then the address and certificate file follow. The first bad value ends the
 * run with an error, and the half-changed copy is dropped.
 * apply_identity_settings_from_environment feeds it the settings in force and puts the result in
 * place only on success.
 */
#include "account/identity_settings_from_env.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace velmorin {
namespace {

bool is_host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A lower-case host name with an optional ":port": the settings are pasted
// into https addresses, so nothing else may come through.
bool is_host_and_port(std::string_view text) {
  std::string_view host = text;
  // Splits at the first colon, so a second one lands among the digits and is refused.
  // "id.example:8443" passes; ":443", "id.example:" and "id.example:0" don't.
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    const std::string_view digits = text.substr(colon + 1);
    unsigned port = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
      return false;
  }
  // 253 is the longest DNS name in text form; the dot checks keep out empty labels.
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-' || host.back() == '.' ||
      host.find("..") != std::string_view::npos)
    return false;
  for (char c : host)
    if (!is_host_character(c)) return false;
  return true;
}

// Client identifiers go into query strings and form bodies.
bool is_client_id(std::string_view text) {
  if (text.empty() || text.size() > 128) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_' || c == '.'))
      return false;
  return true;
}

// Lower case only, because is_dev_provider_code compares this text with its own lower-case hex.
bool is_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool is_display_name(std::string_view text) {
  if (text.size() > 100) return false;
  // Unsigned, so the bytes of UTF-8 letters (0x80 and up) pass; as signed chars they would be
  // negative and count as control characters.
  for (unsigned char c : text)
    if (c < ' ' || c == 0x7f) return false;
  return true;
}

bool is_ipv4_literal(const std::string& address) {
  unsigned char buffer[4];
  // inet_pton returns 1 only for four dotted decimal numbers; host names and IPv6 yield 0. The
  // bytes it writes aren't needed.
  return ::inet_pton(AF_INET, address.c_str(), buffer) == 1;
}

}  // namespace

Result<IdentitySettings> identity_settings_with_environment(IdentitySettings built_in,
                                                            const EnvLookup& lookup) {
  IdentitySettings settings = std::move(built_in);
  // The slots point into the local `settings`, so it must not be moved from before the loop has
  // finished.
  const struct {
    const char* name;
    std::string* slot;
    bool (*accepts)(std::string_view);
    std::string_view why;
  } texts[] = {
      {kIdentityDomainVariable, &settings.identity_domain, is_host_and_port,
       "not a lower-case host name with an optional :port"},
      {kIdentityDevHostVariable, &settings.dev_provider_host, is_host_and_port,
       "not a lower-case host name with an optional :port"},
      {kIdentityDevNameVariable, &settings.dev_provider_name, is_display_name,
       "not a name of at most 100 bytes without control characters"},
      {kIdentityProductionClientVariable, &settings.production_client_id, is_client_id,
       "not a client identifier (letters, digits, '-', '_' and '.')"},
      {kIdentityDevClientVariable, &settings.dev_client_id, is_client_id,
       "not a client identifier (letters, digits, '-', '_' and '.')"},
      {kIdentityDevDigestVariable, &settings.dev_provider_digest, is_digest,
       "not a SHA-256 digest (64 lower-case hexadecimal digits)"},
  };
  for (const auto& text : texts) {
    if (auto value = env_value(lookup, text.name)) {
      // The error gets the variable's name and the reason, not the value.
      if (!text.accepts(*value)) return bad_env_value(text.name, text.why);
      *text.slot = std::move(*value);
    }
  }
  if (auto address = env_value(lookup, kIdentityAddressVariable)) {
    if (!is_ipv4_literal(*address)) return bad_env_value(kIdentityAddressVariable, "not an IPv4 address");
    settings.connect_address = std::move(*address);
  }
  // The certificates aren't loaded here; identity_client's TLS hook does that, so bad contents
  // show up there and not at start.
  if (auto ca_file = env_value(lookup, kIdentityExtraCaFileVariable)) {
    if (!is_absolute_file_path(*ca_file))
      return bad_env_value(kIdentityExtraCaFileVariable, "not the absolute path of a file");
    settings.extra_ca_file = std::move(*ca_file);
  }
  return settings;
}

void apply_identity_settings_from_environment() {
  // Reading and setting take the lock separately, so a set_identity_settings call in between would
  // be overwritten.
  auto settings = identity_settings_with_environment(identity_settings(),
                                                     [](const char* name) { return std::getenv(name); });
  if (!settings) {
    std::fprintf(stderr, "Identity settings kept as built: %s\n", settings.error().display().c_str());
    return;
  }
  set_identity_settings(std::move(*settings));
}

}  // namespace velmorin
