/*
 * Checks host texts and provider ids character by character, leaving only bracketed IPv6 literals
 * to the system's address parser.
 */
#include "qev/host_names.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <string>

namespace velmorin::qev {
namespace {

bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_ipv6_literal(std::string_view host) {
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
  // inet_pton needs a terminated string, which a view does not promise.
  std::string inner(host.substr(1, host.size() - 2));
  in6_addr address;
  return inet_pton(AF_INET6, inner.c_str(), &address) == 1;
}

}  // namespace

bool is_valid_host_text(std::string_view host) {
  if (host.starts_with('[')) return is_ipv6_literal(host);
  // Removed before the length test, so the dot does not count towards 253. A lone "." becomes
  // empty and fails.
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  std::size_t label_length = 0;
  for (char c : host) {
    if (c == '.') {
      if (label_length == 0) return false;
      label_length = 0;
      continue;
    }
    // The count includes the current character, so the 64th of a label fails.
    if (!is_label_char(c) || ++label_length > 63) return false;
  }
  // Refuses a last label left empty, as in "a..".
  return label_length > 0;
}

Status check_host_text(std::string_view host) {
  if (is_valid_host_text(host)) return ok();
  return fail(fmt::format("'{}' is not a host name", host));
}

bool is_valid_provider_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!is_label_char(c)) return false;
  return true;
}

}  // namespace velmorin::qev
