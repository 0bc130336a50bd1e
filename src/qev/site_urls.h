#pragma once
// The addresses of QEV sites: a site text is what a qev:// address names after
// the scheme, a host with an optional path ("example.com/shop").

#include <optional>
#include <string>
#include <string_view>

namespace velmorin::qev {

// "https://{host}:710{path}"; the text is used as it is (callers check the host).
std::string qev_site_url(std::string_view site);

// The host part of a site text: everything before its first "/".
std::string_view site_host(std::string_view site);

// The provider id a target names: the first segment after leading "/", up to
// "/" or "?"; none when it is empty or holds a "." (then it is a host name).
std::optional<std::string> first_target_segment(std::string_view target);

// Adds "qev_aff={id}" for an attribution "qev-aff:{id}"; otherwise the URL unchanged.
std::string add_affiliate_param(std::string_view url, const std::optional<std::string>& attribution);

}  // namespace velmorin::qev
