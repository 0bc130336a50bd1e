#pragma once
// The origin of an address, and whether an address stays inside one.

#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

// The address up to, not including, the first "/", "?" or "#" after its
// "://"; the whole address when nothing follows or it has no "://".
std::string_view url_origin(std::string_view url);

// Whether the address belongs to the origin: its own origin equals the given
// one byte for byte. "https://app.example.com.evil.net/" and
// "https://app.example.com@evil.net/" are not inside "https://app.example.com".
// An empty origin holds nothing.
bool url_is_inside_origin(std::string_view url, std::string_view origin);

// The host of an "http://" or "https://" address (scheme in lower case):
// lower case, without user information, port and trailing dots. None for any
// other address, an empty host, or a host of anything but ASCII letters,
// digits, "-" and "." (an IPv6 literal included).
std::optional<std::string> extract_http_host(std::string_view url);

}  // namespace velmorin
