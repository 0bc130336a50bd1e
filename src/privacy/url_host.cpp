#include "privacy/url_host.h"

#include <array>

#include "base/unicode.h"

namespace velmorin {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Second labels that, under a two-letter country label, belong to the public suffix.
constexpr std::array<std::string_view, 16> kSecondLevelSuffixes = {
    "com", "edu", "gob", "gov", "ltd", "mil", "net", "nic", "org", "plc", "sch", "ac", "co", "go", "ne", "or"};

}  // namespace

std::optional<UrlHostView> find_url_host(std::string_view url) {
  auto separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  for (std::size_t i = 0; i < separator; ++i)
    if (!is_scheme_char(url[i])) return std::nullopt;

  std::string_view after = url.substr(separator + 3);
  std::size_t end = 0;
  while (end < after.size() && after[end] != '/' && after[end] != '?' && after[end] != '#') ++end;
  std::string_view authority = after.substr(0, end);
  std::string_view rest = after.substr(end);

  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']', 1);
    host = authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return std::nullopt;
  return UrlHostView{host, rest};
}

std::optional<UrlHost> request_url_host(std::string_view url) {
  auto found = find_url_host(url);
  if (!found) return std::nullopt;
  return UrlHost{ascii_lower(found->host), std::string(found->rest)};
}

bool is_dotted_decimal_ipv4(std::string_view host) {
  int parts = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t start = pos;
    unsigned value = 0;
    while (pos < host.size() && host[pos] >= '0' && host[pos] <= '9' && pos - start < 4) {
      value = value * 10 + static_cast<unsigned>(host[pos] - '0');
      ++pos;
    }
    std::size_t digits = pos - start;
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (digits > 1 && host[start] == '0') return false;
    ++parts;
    if (pos == host.size()) return parts == 4;
    if (host[pos] != '.' || parts == 4) return false;
    ++pos;
  }
}

std::string_view site_of_host(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return host;
  if (host.size() <= 15 && is_dotted_decimal_ipv4(host)) return host;

  auto last_dot = host.rfind('.');
  if (last_dot == std::string_view::npos || last_dot == 0) return host;
  auto second_dot = host.rfind('.', last_dot - 1);
  if (second_dot == std::string_view::npos) return host;  // fewer than two dots

  std::string_view top = host.substr(last_dot + 1);
  std::string_view second = host.substr(second_dot + 1, last_dot - second_dot - 1);
  bool takes_third_label = false;
  if (top.size() == 2)
    for (auto suffix : kSecondLevelSuffixes)
      if (second == suffix) takes_third_label = true;
  if (!takes_third_label) return host.substr(second_dot + 1);
  if (second_dot == 0) return host;
  auto third_dot = host.rfind('.', second_dot - 1);
  if (third_dot == std::string_view::npos) return host;
  return host.substr(third_dot + 1);
}

}  // namespace velmorin
