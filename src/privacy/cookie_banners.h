#pragma once
// Answering consent banners with "reject": the platforms the page script
// knows, and the audit line the shell writes for an answer.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

// The platforms in the order the script tries them; a report names one of them.
inline constexpr std::array<std::string_view, 19> kConsentPlatforms = {
    "OneTrust", "Cookiebot",     "Didomi",      "Usercentrics", "consentmanager", "Quantcast", "Google",
    "TrustArc", "Osano",         "Complianz",   "CookieYes",    "Termly",         "iubenda",   "Klaro",
    "Borlabs",  "Cookie Notice", "CookieFirst", "Axeptio",      "Shopify"};

// The platform of a page's report "consent:<platform>", letter case exact;
// none for anything else.
std::optional<std::string_view> consent_tool_label(std::string_view message);

// The audit detail of one answer; `site` is the page's host, or the stand-in
// for a private tab.
std::string format_cookie_banner_notice(std::string_view site, std::string_view label);
inline constexpr std::string_view kPrivateTabSite = "a site in a private tab";

}  // namespace velmorin
