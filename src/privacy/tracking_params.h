#pragma once
// Stripping click-tracking query parameters (campaign tags, click ids) from
// addresses the shell loads, and the page script that cleans links in pages.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

// Compared with the decoded, lower-cased parameter name.
extern const std::array<std::string_view, 37> kTrackingParamNames;
extern const std::array<std::string_view, 1> kTrackingParamPrefixes;

// The http(s) address without its tracking parameters (and then without
// empty query parts); none when nothing is removed.
std::optional<std::string> strip_tracking_params(std::string_view url);

// False for a query part ("name=value" or "name") whose name is a tracking parameter.
bool is_kept_query_param(std::string_view part);

// The link-cleaning page script with the names and prefixes filled in.
std::string build_link_cleaner_script();

}  // namespace velmorin
