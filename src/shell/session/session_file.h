#pragma once
// tabs.json: the open tabs of every saved window, written whole on change and
// at quit, read once at start. A file that cannot be read as a session is
// moved aside (tabs.json.broken) so that the next save does not destroy what
// the user might still recover from it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmorin {

// One saved window. The outermost record is the first window; `more` holds
// the further windows (records inside it are written with an empty `more`).
struct SavedTabs {
  std::vector<std::string> urls{};
  std::uint64_t active = 0;  // index into urls; 0 when the active tab was not kept
  std::vector<SavedTabs> more{};
  std::uint64_t pinned = 0;  // length of the leading run of pinned tabs

  bool operator==(const SavedTabs&) const = default;
};

// How deep `more` may nest when read. Only the outermost record uses it, so
// anything beyond a few levels is not a file this program wrote.
inline constexpr std::size_t kMaxSavedTabsNesting = 4;

// The compact form (no white space), used to tell whether the session changed.
void serialize_saved_tabs(const SavedTabs& record, std::string& out);
// The file's form: two-space indentation, no line feed at the end.
std::string serialize_saved_tabs_pretty(const SavedTabs& record);

// Reads one record (object, or the positional array urls, active, more,
// pinned) followed by nothing but white space.
Result<SavedTabs> deserialize_saved_tabs(std::string_view text);

std::filesystem::path session_file_path(const std::filesystem::path& profile_dir);
// Where an unreadable session file is kept.
std::filesystem::path broken_session_file_path(const std::filesystem::path& profile_dir);

// Writes tabs.json atomically, creating the profile folder when missing.
Status save_session_file(const std::filesystem::path& profile_dir, const SavedTabs& record);

// The saved session as it stands, touching nothing; an error when there is
// none or it cannot be read.
Result<SavedTabs> read_session_file(const std::filesystem::path& profile_dir);

// The saved session; the empty record when there is none or it cannot be
// read. A file that exists but cannot be read is renamed to
// tabs.json.broken (replacing an older one).
SavedTabs load_session_file(const std::filesystem::path& profile_dir);

}  // namespace velmorin
