#pragma once
// The audit log, audit.jsonl in the profile folder: one JSON object per line for
// every request the browser made on its own. It only grows by appends; past
// 256 KiB it is rewritten with its newest 1,000 entries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmorin {

struct AuditEntry {
  std::int64_t ts = 0;  // Unix seconds at the append; 0 before the epoch
  std::string kind;     // "qev", "probe", "consent", "lists", "arko", "sync"
  std::string detail;   // one sentence: what was sent, and to whom

  friend bool operator==(const AuditEntry&, const AuditEntry&) = default;
};

// Appends one entry stamped with the current time, then rotates the file when
// it grew past the limit. Safe from any thread: appends and rotations are
// serialised process-wide. Failures are ignored.
void append_audit_entry(std::string_view kind, std::string_view detail);

// Every readable entry in file order; a missing or unreadable file gives none.
std::vector<AuditEntry> read_audit_entries();
// Newest (last appended) first, at most `count`.
std::vector<AuditEntry> read_recent_audit_entries(std::size_t count);
// Deletes the file; failures (a missing file included) are ignored.
void clear_audit_log();

// Each entry as one compact JSON line ending in a line feed.
std::string audit_entries_to_jsonl(std::span<const AuditEntry> entries);
// One line of the file (without its line feed), or none when it does not read:
// not UTF-8, not an object, or `ts`, `kind`, `detail` not each present once with their types.
std::optional<AuditEntry> parse_audit_line(std::string_view line);
// Every readable line of a whole file's text, in order.
std::vector<AuditEntry> parse_audit_lines(std::string_view text);

}  // namespace velmorin
