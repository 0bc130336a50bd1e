#include "profile/audit_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "base/clock.h"
#include "base/files.h"
#include "base/json.h"
#include "base/unicode.h"
#include "profile/profile_dir.h"

namespace velmorin {
namespace {

constexpr std::string_view kAuditFile = "audit.jsonl";
constexpr std::uintmax_t kRotateAboveBytes = 262'144;
constexpr std::size_t kKeptAfterRotation = 1'000;
// Rotation keeps the log far below this; a larger file was not written by us.
constexpr std::size_t kAuditMaxBytes = 16 << 20;
// The log says which sites the browser contacted: for the user's eyes only.
constexpr unsigned kAuditFileMode = 0600;

// Appends and rotations from every thread go through this lock, so that no
// line is lost to a rewrite running at the same time.
std::mutex& audit_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string entry_line(const AuditEntry& entry) {
  JsonValue object = JsonValue::object();
  object["ts"] = entry.ts;
  object["kind"] = entry.kind;
  object["detail"] = entry.detail;
  return write_json_compact(object) + "\n";
}

// The line goes out in one write call when the system allows, so that even
// another process appending to the same file does not split it.
// A link in the log's place is refused: appending through it would write
// into whatever file it names.
void append_line(const std::filesystem::path& path, std::string_view line) {
  auto opened = open_regular_file(path, O_WRONLY | O_CREAT | O_APPEND, LinkPolicy::Refuse, kAuditFileMode);
  if (!opened) return;
  const int fd = *opened;
  while (!line.empty()) {
    ssize_t n = ::write(fd, line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

std::vector<AuditEntry> read_entries_at(const std::filesystem::path& path) {
  auto text = read_file(path, kAuditMaxBytes, LinkPolicy::Refuse);
  if (!text) return {};
  return parse_audit_lines(*text);
}

void rotate_if_large(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size <= kRotateAboveBytes) return;
  auto entries = read_entries_at(path);
  std::size_t drop = entries.size() > kKeptAfterRotation ? entries.size() - kKeptAfterRotation : 0;
  std::span<const AuditEntry> kept(entries.begin() + static_cast<std::ptrdiff_t>(drop), entries.end());
  (void)write_file_atomically(path, audit_entries_to_jsonl(kept), kAuditFileMode);
}

}  // namespace

std::optional<AuditEntry> parse_audit_line(std::string_view line) {
  // A bad byte spoils its own line only, never the rest of the log.
  if (!is_valid_utf8(line)) return std::nullopt;
  AuditEntry entry;
  const JsonField fields[] = {
      {"ts", json_take(entry.ts), true},
      {"kind", json_take(entry.kind), true},
      {"detail", json_take(entry.detail), true},
  };
  if (!parse_json_record(line, fields, RecordForm::ObjectOnly)) return std::nullopt;
  return entry;
}

std::vector<AuditEntry> parse_audit_lines(std::string_view text) {
  std::vector<AuditEntry> entries;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto entry = parse_audit_line(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string audit_entries_to_jsonl(std::span<const AuditEntry> entries) {
  std::string text;
  for (const auto& entry : entries) text += entry_line(entry);
  return text;
}

void append_audit_entry(std::string_view kind, std::string_view detail) {
  AuditEntry entry{std::max<std::int64_t>(unix_now_seconds(), 0), std::string(kind), std::string(detail)};
  std::string line = entry_line(entry);
  (void)ensure_profile_dir();
  auto path = profile_file(kAuditFile);
  std::lock_guard lock(audit_mutex());
  append_line(path, line);
  rotate_if_large(path);
}

std::vector<AuditEntry> read_audit_entries() {
  auto path = profile_file(kAuditFile);
  std::lock_guard lock(audit_mutex());
  return read_entries_at(path);
}

std::vector<AuditEntry> read_recent_audit_entries(std::size_t count) {
  auto entries = read_audit_entries();
  std::reverse(entries.begin(), entries.end());
  if (entries.size() > count) entries.resize(count);
  return entries;
}

void clear_audit_log() {
  std::error_code ec;
  std::lock_guard lock(audit_mutex());
  std::filesystem::remove(profile_file(kAuditFile), ec);
}

}  // namespace velmorin
