#pragma once
// about:audit, "What Velmorin sent": every request the browser made on its
// own, newest first, with this week's counts by kind. The rows travel as page
// data and are drawn by the page script.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>

#include "profile/audit_log.h"

namespace velmorin {

// The newest entries the page is drawn from.
inline constexpr std::size_t kAuditPageEntries = 500;

// One {ts, kind, title} object per entry, in the given order.
nlohmann::json audit_rows_to_json(std::span<const AuditEntry> entries);

// The page for entries given newest first, with the week counted back from
// `now` (Unix seconds).
std::string render_audit_page(std::span<const AuditEntry> entries, std::int64_t now);

}  // namespace velmorin
