/*
 * Builds the addresses used for QEV sites and picks the provider id out of a target. These are
 * plain text operations that neither validate a host nor escape what they add.
 */
#include "qev/site_urls.h"

#include "base/unicode.h"
#include "qev/protocol.h"

namespace velmorin::qev {

std::string_view site_host(std::string_view site) {
  return site.substr(0, site.find('/'));
}

std::string qev_site_url(std::string_view site) {
  std::string_view host = site_host(site);
  std::string_view path = host.size() < site.size() ? site.substr(host.size()) : std::string_view("/");
  std::string url = "https://";
  url += host;
  url += ':';
  url += std::to_string(kQevPort);
  url += path;
  return url;
}

// "/acme/x" gives "acme", while "example.com/shop" gives nothing because its first segment holds a
// dot.
std::optional<std::string> first_target_segment(std::string_view target) {
  while (target.starts_with('/')) target.remove_prefix(1);
  std::string_view segment = target.substr(0, target.find_first_of("/?"));
  if (segment.empty() || segment.find('.') != std::string_view::npos) return std::nullopt;
  return std::string(segment);
}

std::string add_affiliate_param(std::string_view url, const std::optional<std::string>& attribution) {
  constexpr std::string_view kPrefix = "qev-aff:";
  if (!attribution || !attribution->starts_with(kPrefix)) return std::string(url);
  std::string_view id = trim_unicode_whitespace(std::string_view(*attribution).substr(kPrefix.size()));
  if (id.empty()) return std::string(url);
  std::string out(url);
  // With id 42, "/p" becomes "/p?qev_aff=42" and "/p?x=1" becomes "/p?x=1&qev_aff=42".
  out += url.find('?') == std::string_view::npos ? '?' : '&';
  out += "qev_aff=";
  out += id;
  return out;
}

}  // namespace velmorin::qev
