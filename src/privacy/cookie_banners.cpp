/*
 * Checks a page's consent report against the fixed platform table and words the notice for an
 * answered banner.
 */
#include "privacy/cookie_banners.h"

#include <algorithm>

namespace velmorin {

std::optional<std::string_view> consent_tool_label(std::string_view message) {
  constexpr std::string_view kPrefix = "consent:";
  if (!message.starts_with(kPrefix)) return std::nullopt;
  const std::string_view label = message.substr(kPrefix.size());
  const auto found = std::find(kConsentPlatforms.begin(), kConsentPlatforms.end(), label);
  if (found == kConsentPlatforms.end()) return std::nullopt;
  // The returned view points into the constant table, not into `message`, so it stays valid after
  // the message is gone.
  return *found;
}

std::string format_cookie_banner_notice(std::string_view site, std::string_view label) {
  std::string text = "Rejected the cookie banner on ";
  text += site;
  text += " (";
  text += label;
  text += ")";
  return text;
}

}  // namespace velmorin
