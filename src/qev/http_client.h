#pragma once
// What every QEV connection shares on top of the browser's HTTP client: the
// body size cap, the TLS set-up (pinned to a registered key, or ordinary
// validation with the configured extra trust anchors) and the status error.

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "net/http_client.h"

namespace velmorin::qev {

inline constexpr std::size_t kMaxBodyBytes = 16u << 20;

// Pinned to `pin` when it is not empty; otherwise ordinary validation, with the
// configured extra trust anchors when there are any (none: no hook at all).
std::optional<TlsHook> qev_tls(std::string_view pin = {});

// The error for an unsuccessful status, of kind Status with the code.
Error http_status_error(int status, std::string_view url);

}  // namespace velmorin::qev
