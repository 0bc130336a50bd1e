#pragma once
// Stops the main frame's document requests that HTTPS-only mode refuses (the
// first request of a navigation and every redirect) before they leave. Only
// the page process can tell the main frame's requests from a frame's; the
// engine's policy question in the UI process cannot. The guard only ever
// refuses: what it lets through goes on exactly as the page made it.

#include <webkit/webkit-web-process-extension.h>

namespace velmorin::webext {

// Call once per page, before any other send-request handler is connected.
void guard_main_frame_navigations(WebKitWebPage* page);

// HTTPS-only mode as the UI process hands it over: a kHttpsOnlyType value.
// Anything else leaves the mode as it was.
void set_https_only(GVariant* state);

}  // namespace velmorin::webext
