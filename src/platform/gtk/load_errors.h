#pragma once
// Which failed loads the shell hears about, and as what.

#include <glib.h>

#include <optional>
#include <string_view>

#include "base/certificate_problems.h"
#include "platform/webview.h"

namespace velmorin {

// None for loads that were stopped, superseded or refused by a policy
// decision (a refused navigation or a download): they are no failures.
std::optional<WebLoadError> classify_load_error(GQuark domain, int code);
// A load cancelled: stopped, or superseded by another in its frame.
bool is_cancelled_load(GQuark domain, int code);

// What the engine found wrong with a site's certificate, in the browser's terms.
CertificateProblems certificate_problems_of(unsigned tls_flags);

// An http or https address on a port the engine never connects to (the
// fetch standard's bad ports: mail, shell, file-sharing and the like). The
// engine refuses such a navigation without reporting a failure, so the view
// reports it itself.
bool is_refused_port_url(std::string_view url);

}  // namespace velmorin
