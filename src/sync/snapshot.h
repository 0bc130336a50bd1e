#pragma once
// This device's data as a sync round sees it: the settings and their
// defaults, the settings file's change time, the bookmarks and the open tabs
// of the public windows. Built on the UI thread, handed to the round by value.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "profile/prefs.h"
#include "storage/storage.h"
#include "sync/entries.h"

namespace velmorin {

struct SyncSnapshot {
  std::optional<SyncValue> tabs;  // {"day", "name", "windows"}
  ValueMap settings;
  ValueMap defaults;
  std::uint64_t settings_time = 0;  // ms since 1970; 0 when unknown
  ValueMap bookmarks;               // URL -> {"added", "title"}
};

// Milliseconds since 1970 from the system clock; 0 before 1970.
std::uint64_t sync_now_ms();

// Fails when the settings or the bookmarks cannot be read: a round built on
// a missing list would push every item of it as deleted.
Result<SyncSnapshot> build_sync_snapshot(const Prefs& prefs, const Storage& storage,
                                         const std::vector<std::vector<std::string>>& windows,
                                         const std::filesystem::path& prefs_file, std::uint64_t now_ms);

std::pair<std::string, SyncValue> make_bookmark_sync_value(const DatedBookmark& bookmark);
// The bookmarks in the store as sync values.
Result<ValueMap> read_bookmark_sync_values(const Storage& storage);

// Stands for the settings, bookmarks and tabs; equal exactly when they are.
std::string sync_fingerprint(const SyncSnapshot& snapshot);

}  // namespace velmorin
