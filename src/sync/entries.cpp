#include "sync/entries.h"

#include <algorithm>
#include <functional>

#include "base/json.h"

namespace velmorin {
namespace {

using StampFn = std::function<std::uint64_t(std::string_view key, const SyncValue& value, const Entry* base)>;

// The rule the three local diffs share; they differ in the stamp and in whether
// a key missing locally becomes a deletion.
EntryMap diff_local(const EntryMap& base, const ValueMap& local, std::string_view device_id, const StampFn& stamp,
                    bool delete_missing, std::uint64_t deletion_stamp) {
  EntryMap result;
  for (const auto& [key, value] : local) {
    auto found = base.find(key);
    const Entry* b = found == base.end() ? nullptr : &found->second;
    if (b && b->v && *b->v == value) {
      result.emplace_hint(result.end(), key, *b);
      continue;
    }
    std::uint64_t t = stamp(key, value, b);
    if (b) t = std::max(t, time_after(b->t));
    result.emplace_hint(result.end(), key, Entry{value, t, std::string(device_id)});
  }
  for (const auto& [key, b] : base) {
    if (local.contains(key)) continue;
    if (delete_missing && b.v)
      result.emplace(key, Entry{std::nullopt, std::max(deletion_stamp, time_after(b.t)), std::string(device_id)});
    else
      result.emplace(key, b);
  }
  return result;
}

// The "added" member (seconds) of a bookmark value, when it is a non-negative integer.
std::optional<std::uint64_t> bookmark_added_seconds(const SyncValue& value) {
  const JsonMap& json = value.json();
  if (!json.is_object()) return std::nullopt;
  auto added = json.find("added");
  if (added == json.end()) return std::nullopt;
  if (added->is_number_unsigned()) return added->get<std::uint64_t>();
  if (added->is_number_integer() && added->get<std::int64_t>() >= 0) return added->get<std::uint64_t>();
  return std::nullopt;
}

std::uint64_t seconds_to_ms_saturating(std::uint64_t seconds) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return seconds > kMax / 1000 ? kMax : seconds * 1000;
}

bool second_is_ahead(const Entry& first, const Entry& second) {
  if (first.t != second.t) return second.t > first.t;
  if (first.d != second.d) return second.d > first.d;  // std::string compares bytes as unsigned
  if (first.v.has_value() != second.v.has_value()) return second.v.has_value();
  if (!first.v) return false;  // two deletions
  return second.v->compact_text() > first.v->compact_text();
}

const SyncValue* lookup(const ValueMap* map, std::string_view key) {
  if (!map) return nullptr;
  auto found = map->find(key);
  return found == map->end() ? nullptr : &found->second;
}

bool both_present_and_equal(const SyncValue* a, const SyncValue* b) { return a && b && *a == *b; }

}  // namespace

EntryMap diff_local_settings(const EntryMap& base, const ValueMap& local, std::string_view device_id,
                             std::uint64_t settings_time, std::uint64_t now) {
  std::uint64_t stamp = std::min(now, settings_time);
  return diff_local(
      base, local, device_id, [stamp](std::string_view, const SyncValue&, const Entry*) { return stamp; },
      /*delete_missing=*/false, stamp);
}

EntryMap diff_local_bookmarks(const EntryMap& base, const ValueMap& local, std::string_view device_id,
                              std::uint64_t now) {
  auto stamp = [now](std::string_view, const SyncValue& value, const Entry* b) -> std::uint64_t {
    if (b) return now;
    auto added = bookmark_added_seconds(value);
    return added ? std::min(now, seconds_to_ms_saturating(*added)) : now;
  };
  return diff_local(base, local, device_id, stamp, /*delete_missing=*/true, now);
}

EntryMap diff_local_tabs(const EntryMap& base, const ValueMap& local, std::string_view device_id, std::uint64_t now) {
  return diff_local(
      base, local, device_id, [now](std::string_view, const SyncValue&, const Entry*) { return now; },
      /*delete_missing=*/false, now);
}

ValueMap select_synced_settings(const ValueMap& settings, const ValueMap& defaults, const EntryMap& base) {
  ValueMap selected;
  for (const auto& [name, value] : settings) {
    auto found = defaults.find(name);
    if (base.contains(name) || found == defaults.end() || !(found->second == value))
      selected.emplace_hint(selected.end(), name, value);
  }
  return selected;
}

EntryMap merge_entry_maps(const EntryMap& first, const EntryMap& second) {
  EntryMap result = first;
  auto hint = result.begin();
  for (const auto& [key, entry] : second) {
    hint = result.lower_bound(key);
    if (hint == result.end() || hint->first != key) {
      hint = result.emplace_hint(hint, key, entry);
    } else if (second_is_ahead(hint->second, entry)) {
      hint->second = entry;
    }
  }
  return result;
}

void purge_bookmark_tombstones(EntryMap& map, std::uint64_t cutoff) {
  std::erase_if(map, [cutoff](const auto& item) { return item.second.is_deletion() && item.second.t < cutoff; });
}

void purge_stale_tab_entries(EntryMap& map, std::uint64_t cutoff) {
  std::erase_if(map, [cutoff](const auto& item) { return item.second.t < cutoff; });
}

ApplyChanges diff_merged_for_apply(const EntryMap& merged, const ValueMap* snapshot, const ValueMap* current) {
  ApplyChanges changes;
  for (const auto& [key, entry] : merged) {
    const SyncValue* s = lookup(snapshot, key);
    const SyncValue* c = lookup(current, key);
    if (!entry.v) {
      if (both_present_and_equal(s, c)) changes.removals.push_back(key);
      continue;
    }
    if (s && *s == *entry.v) continue;
    if (both_present_and_equal(s, c) || (!s && !c)) changes.updates.emplace_hint(changes.updates.end(), key, *entry.v);
  }
  return changes;
}

}  // namespace velmorin
