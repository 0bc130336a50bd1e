#pragma once
// Which failed loads the shell hears about, and as what.

#include <glib.h>

#include <optional>

#include "platform/webview.h"

namespace velmorin {

// None for loads that were stopped, superseded or refused by a policy
// decision (a refused navigation or a download): they are no failures.
std::optional<WebLoadError> classify_load_error(GQuark domain, int code);

}  // namespace velmorin
