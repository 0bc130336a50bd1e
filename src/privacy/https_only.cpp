/*
 * Decides whether a navigation to a plain http address has to be stopped, and remembers the hosts
 * the user let through. The check and the allowance both reduce an address with http_url_host, so
 * a host allowed from one address is also allowed for its other paths and ports. The state is read
 * and changed without locking, so callers must stay on one thread.
 */
#include "privacy/https_only.h"

#include "base/ascii.h"

namespace velmorin {
namespace {

// Four parts, each an unsigned 8-bit decimal ("+" allowed in front, leading zeros too).
bool is_ipv4_literal(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    auto dot = host.find('.', start);
    std::string_view part =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return false;
    unsigned value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Checking inside the loop keeps a long run of digits from overflowing: "256" stops at 25 *
      // 10 + 6.
      if (value > 255) return false;
    }
    ++parts;
    if (dot == std::string_view::npos) return parts == 4;
    // Another dot after the fourth part, as in "1.2.3.4.5", makes the host a name.
    if (parts == 4) return false;
    start = dot + 1;
  }
}

bool is_local_name(std::string_view host) {
  return host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local");
}

}  // namespace

std::shared_ptr<HttpsOnlyState> new_https_only_state(bool enabled) {
  auto state = std::make_shared<HttpsOnlyState>();
  state->enabled = enabled;
  return state;
}

std::optional<std::string> http_url_host(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (!starts_with_ascii_nocase(url, scheme)) return std::nullopt;
  std::string_view authority = url.substr(scheme.size());
  authority = authority.substr(0, authority.find_first_of("#/?"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string host;
  if (authority.starts_with('[')) {
    host = std::string(authority.substr(0, authority.find(']'))) + "]";
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host.empty()) return std::nullopt;
  return ascii_lower(host);
}

bool should_upgrade_to_https(const HttpsOnlyState& state, std::string_view url) {
  if (!state.enabled) return false;
  auto host = http_url_host(url);
  if (!host) return false;
  if (is_local_name(*host)) return false;
  if (host->starts_with('[')) return false;
  if (is_ipv4_literal(*host)) return false;
  return !state.allowed_hosts.contains(*host);
}

void allow_http_host(HttpsOnlyState& state, std::string_view url) {
  if (auto host = http_url_host(url)) state.allowed_hosts.insert(std::move(*host));
}

std::string https_url_from_http(std::string_view url) {
  // The min keeps substr from throwing when the address is shorter than seven characters.
  return "https://" + std::string(url.substr(std::min<std::size_t>(7, url.size())));
}

}  // namespace velmorin
