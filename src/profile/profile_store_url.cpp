/*
 * Picks the cloud-profile address for an account's issuer: none for an index other than 0,
 * otherwise the environment's override if it passes the check, else the address compiled in. The
 * override is read anew on each call, and a refused one falls back silently to the built-in
 * address.
 */
#include "profile/profile_store_url.h"

#include <cstdlib>

#include "base/unicode.h"

#ifndef VELMORIN_PROFILE_STORE_URL
#define VELMORIN_PROFILE_STORE_URL "https://velmorin.app/api/profile/v1"
#endif

namespace velmorin {
namespace {

constexpr std::size_t kOwnAccountsIssuer = 0;

bool is_loopback_http(std::string_view url) {
  constexpr std::string_view kPrefix = "http://127.0.0.1";
  if (!url.starts_with(kPrefix)) return false;
  std::string_view rest = url.substr(kPrefix.size());
  if (rest.starts_with(':')) {
    std::size_t digits = 1;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    std::string_view port = rest.substr(1, digits - 1);
    // The empty and length tests must run before std::stoul, which throws on a text without digits
    // or a number too large for its type. For ":8080/x" the port is "8080" and rest becomes "/x";
    // ":80@host" leaves "@host", which the last test refuses.
    if (port.empty() || port.size() > 5 || std::stoul(std::string(port)) > 65535) return false;
    rest = rest.substr(digits);
  }
  return rest.empty() || rest.starts_with('/');
}

}  // namespace

std::string_view builtin_profile_store_url() {
  return VELMORIN_PROFILE_STORE_URL;
}

std::optional<std::string> profile_store_override(std::string_view value) {
  if (!is_valid_utf8(value)) return std::nullopt;
  std::string_view trimmed = trim_unicode_whitespace(value);
  if (trimmed.starts_with("https://") || is_loopback_http(trimmed)) return std::string(trimmed);
  return std::nullopt;
}

std::optional<std::string> resolve_profile_store_url(std::size_t issuer_index) {
  if (issuer_index != kOwnAccountsIssuer) return std::nullopt;
  if (const char* value = std::getenv("VELMORIN_PROFILE_STORE")) {
    if (auto accepted = profile_store_override(value)) return accepted;
  }
  return std::string(builtin_profile_store_url());
}

}  // namespace velmorin
