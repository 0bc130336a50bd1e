#pragma once
// Opening qev:// addresses: a QEV name is looked up in the signed registry,
// anything else (a host with an optional path, a provider id) is resolved on
// a worker thread that renders the site's conversation page or the
// not-a-QEV-site page and posts it back with the tab's load serial.

#include <chrono>
#include <cstdint>
#include <string>

#include "qev/client.h"
#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;

void open_qev_address(ShellState& state, std::uint32_t tab_id, const std::string& target);

// Looks a QEV name up for the tab; a typed name (`typed`) may end in a web
// search when nothing is registered.
void start_qev_lookup(ShellState& state, std::uint32_t tab_id, const std::string& name, bool typed);

// Worker bodies: each posts exactly one page result (and the lookup its audit
// lines before it).
void run_qev_resolve_thread(ShellProxy proxy, std::string target, std::uint64_t serial, std::uint32_t tab_id);
void run_qev_lookup_thread(ShellProxy proxy, std::string name, std::uint64_t serial, std::uint32_t tab_id,
                           bool typed);

// The result for a found site: its conversation page, or its app's address
// when the site names one. The console lines are the caller's.
UserEvent qev_site_event(const std::string& target, qev::ResolvedSite site, std::uint64_t serial,
                         std::uint32_t tab_id, std::string page_console_line, std::string app_console_line);

// Whole milliseconds since `started`.
std::uint64_t elapsed_ms_since(std::chrono::steady_clock::time_point started);

}  // namespace velmorin
