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

}  // namespace velmorin
