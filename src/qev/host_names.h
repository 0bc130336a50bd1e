#pragma once
// Checks on the texts that go into QEV request addresses. A host text that
// holds a user part, a port, a path or a fragment would send the request
// somewhere other than the named site, so such texts never reach a URL.

#include <string_view>

#include "base/result.h"

namespace velmorin::qev {

// A DNS name (labels of ASCII letters, digits, "-" and "_", 1 to 63 characters
// each, at most 253 in all, one trailing dot allowed), a dotted IPv4 address,
// or an IPv6 address in square brackets.
bool is_valid_host_text(std::string_view host);
Status check_host_text(std::string_view host);

// A registry provider id: one or more ASCII letters, digits, "-" and "_".
bool is_valid_provider_id(std::string_view id);

}  // namespace velmorin::qev
