#pragma once
// Hosts of URLs and the registrable site of a host, as the request blocker
// judges them. Fast and allocation-free where the per-request path needs it.

#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

// The lower-case host of a URL and the rest of the URL after its authority
// (starting at the first "/", "?" or "#", empty when there is none).
struct UrlHost {
  std::string host;
  std::string rest;
};

// The same, as views into the URL; the host keeps its letter case.
struct UrlHostView {
  std::string_view host;
  std::string_view rest;
};

// Any scheme made of ASCII letters, digits, "+", "-" and "." followed by "://";
// user information and port are dropped, an IPv6 literal loses its brackets,
// trailing dots are removed. None without "://" or with an empty host.
std::optional<UrlHost> request_url_host(std::string_view url);
std::optional<UrlHostView> find_url_host(std::string_view url);

// Four decimal numbers 0 to 255 separated by dots, without leading zeros.
bool is_dotted_decimal_ipv4(std::string_view host);

// The registrable site of a lower-case host: a part of the host itself.
// IP literals and hosts of one or two labels are their own site; under a
// two-letter top label, a second label such as "co" or "com" takes a third.
std::string_view site_of_host(std::string_view host);

}  // namespace velmorin
