/*
 * Cuts addresses apart with plain byte searches and no normalising. The origin functions compare
 * text exactly, so scheme, user information and port all count, while the host function reduces
 * the address to a bare lower-case name or gives none.
 */
#include "pages/url_origin.h"

namespace velmorin {

std::string_view url_origin(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return url;
  // The search starts past the three characters of "://", so its own slashes don't end the
  // authority.
  const auto authority_end = url.find_first_of("/?#", scheme_end + 3);
  return url.substr(0, authority_end);
}

bool url_is_inside_origin(std::string_view url, std::string_view origin) {
  return !origin.empty() && url_origin(url) == origin;
}

std::optional<std::string> extract_http_host(std::string_view url) {
  // The scheme as the engine writes it; anything else is no web address here.
  std::size_t skip = 0;
  if (url.starts_with("http://")) {
    skip = 7;
  } else if (url.starts_with("https://")) {
    skip = 8;
  } else {
    return std::nullopt;
  }
  std::string_view host = url.substr(skip);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  // The first colon also cuts "[::1]" down to "[", which the character test below refuses.
  host = host.substr(0, host.find(':'));
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return std::nullopt;
  std::string lower(host);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!allowed) return std::nullopt;
  }
  return lower;
}

}  // namespace velmorin
