#include "pages/url_origin.h"

namespace velmorin {

std::string_view url_origin(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return url;
  const auto authority_end = url.find_first_of("/?#", scheme_end + 3);
  return url.substr(0, authority_end);
}

bool url_is_inside_origin(std::string_view url, std::string_view origin) {
  return !origin.empty() && url_origin(url) == origin;
}

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> extract_http_host(std::string_view url) {
  std::size_t skip = 0;
  if (starts_with_ignoring_case(url, "http://")) {
    skip = 7;
  } else if (starts_with_ignoring_case(url, "https://")) {
    skip = 8;
  } else {
    return std::nullopt;
  }
  std::string_view authority = url.substr(skip);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    host = close == std::string_view::npos ? authority : authority.substr(0, close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return std::nullopt;
  std::string lower(host);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace velmorin
