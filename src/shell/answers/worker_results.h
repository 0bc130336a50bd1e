#pragma once
// Results of worker threads for a tab. A worker carries the tab's load serial
// from when it started; a result whose tab has gone or moved on since (another
// navigation gave it a new serial) is dropped, after its audit line.

#include <cstdint>

#include "shell/core/user_event.h"

namespace velmorin {

struct ShellState;
struct Tab;

// The tab of the current window the result is for, or null when it is gone or
// its serial changed.
Tab* tab_for_worker_result(ShellState& state, std::uint32_t tab_id, std::uint64_t serial);

// A QEV site's page (or the not-a-QEV-site page) for the tab.
void handle_qev_page(ShellState& state, user_event::QevPage& event);
// A QEV site that is an app: the tab loads the app and keeps the site as its context.
void handle_qev_app_url(ShellState& state, const user_event::QevAppUrl& event);
// The probed host has no QEV site: its web page instead.
void handle_qev_fallback_url(ShellState& state, const user_event::QevFallbackUrl& event);
// A name lookup failed: the report, or for a typed unregistered name a web search.
void handle_qev_lookup_failed(ShellState& state, const user_event::QevLookupFailed& event);
void handle_qev_audit(ShellState& state, const user_event::QevAudit& event);

}  // namespace velmorin
