#pragma once
// The answers-first probe: a typed host name is asked whether it offers
// answers before its web page is opened.

#include <cstdint>
#include <string>

#include "qev/metadata.h"
#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

// Starts the probe of the host for the tab's load with that serial.
void start_qev_probe(ShellState& state, std::uint32_t tab_id, const std::string& host, std::uint64_t serial);

// Body of the probe's worker thread: posts exactly one event carrying the
// serial: the site's application address, its answers page, or the fallback
// to the web page when the host has no answers site.
void run_qev_probe_thread(ShellProxy proxy, std::string host, std::uint32_t tab_id, std::uint64_t serial);

// What the probe posts for a host that answered with its metadata: the site's
// page or its application, reached by the host's own name and so carrying no
// endpoint and no registry listing.
UserEvent probe_site_event(const std::string& host, qev::QevMetadata metadata, std::uint64_t serial,
                           std::uint32_t tab_id, std::uint64_t ms);

// An application link of a site joined to the site's address.
std::string resolve_site_link(std::string_view base, std::string_view link);

}  // namespace velmorin
