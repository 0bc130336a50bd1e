#pragma once
// Synced collections as maps from item key to a stamped entry, and the pure
// steps of a three-way sync: the local diff against the last synced base, the
// merge of two entry maps, the purges of old entries, and what to write back.
// No clock here: callers pass the times (milliseconds since 1970).

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/sync_value.h"

namespace velmorin {

inline constexpr std::string_view kSettingsCollection = "settings";
inline constexpr std::string_view kBookmarksCollection = "bookmarks";
inline constexpr std::string_view kTabsCollection = "tabs";

// Age limits of the purges (milliseconds).
inline constexpr std::uint64_t kBookmarkTombstoneMaxAgeMs = 7776000000;  // 90 days
inline constexpr std::uint64_t kTabEntryMaxAgeMs = 2592000000;           // 30 days

struct Entry {
  std::optional<SyncValue> v;  // none: the item was deleted
  std::uint64_t t = 0;         // when the change was made, or a time that orders it after its predecessor
  std::string d;               // the id of the device that made it

  bool is_deletion() const { return !v.has_value(); }
  bool operator==(const Entry&) const = default;
};

// Ordered by the bytes of the key, as every walk below expects.
using EntryMap = std::map<std::string, Entry, std::less<>>;
using ValueMap = std::map<std::string, SyncValue, std::less<>>;

struct ApplyChanges {
  std::vector<std::string> removals;  // in key order
  ValueMap updates;
};

// A time after `t` that never wraps around.
constexpr std::uint64_t time_after(std::uint64_t t) {
  return t == std::numeric_limits<std::uint64_t>::max() ? t : t + 1;
}

// Settings are stamped min(now, settings_time); settings missing locally stay as they are.
EntryMap diff_local_settings(const EntryMap& base, const ValueMap& local, std::string_view device_id,
                             std::uint64_t settings_time, std::uint64_t now);
// A new bookmark carries its "added" time (capped at now); a missing one becomes a deletion.
EntryMap diff_local_bookmarks(const EntryMap& base, const ValueMap& local, std::string_view device_id,
                              std::uint64_t now);
// Stamped now; other devices' entries pass through unchanged.
EntryMap diff_local_tabs(const EntryMap& base, const ValueMap& local, std::string_view device_id,
                         std::uint64_t now);

// The settings that belong in the cloud profile: those synced before, unknown
// to the defaults, or away from their default.
ValueMap select_synced_settings(const ValueMap& settings, const ValueMap& defaults, const EntryMap& base);

// `second`'s entry replaces `first`'s only when strictly ahead: larger time,
// then larger device id, then a value over a deletion, then the larger compact text.
EntryMap merge_entry_maps(const EntryMap& first, const EntryMap& second);

// Removes deletions older than the cutoff; values stay.
void purge_bookmark_tombstones(EntryMap& map, std::uint64_t cutoff);
// Removes every entry older than the cutoff.
void purge_stale_tab_entries(EntryMap& map, std::uint64_t cutoff);

// What to write back after a round: only where the browser's data (`current`)
// still equals what the round started from (`snapshot`). A missing map has no values.
ApplyChanges diff_merged_for_apply(const EntryMap& merged, const ValueMap* snapshot, const ValueMap* current);

}  // namespace velmorin
