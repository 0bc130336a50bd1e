#include "base/url_user_info.h"

#include <algorithm>

namespace velmorin {

namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

}  // namespace

std::string without_user_info(std::string_view url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0 ||
      !std::all_of(url.begin(), url.begin() + separator, is_scheme_char))
    return std::string(url);
  const std::size_t authority = separator + 3;
  const std::size_t authority_end = std::min(url.find_first_of("/\\?#", authority), url.size());
  const std::size_t at = url.substr(authority, authority_end - authority).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string stripped(url.substr(0, authority));
  stripped.append(url.substr(authority + at + 1));
  return stripped;
}

}  // namespace velmorin
