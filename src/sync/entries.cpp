/*
 * Works out what changed on this device, merges it with another set of entries and decides what to
 * write back. Local values are diffed against the base into stamped entries, the merge settles
 * each key by its stamps, and the last step compares the winners with the browser's data. An edit
 * is stamped later than its base entry, which is what lets it win against that entry.
 */
#include "sync/entries.h"

#include <algorithm>
#include <functional>

#include "base/json.h"

namespace velmorin {
namespace {

using StampFn = std::function<std::uint64_t(std::string_view key, const SyncValue& value, const Entry* base)>;

// The rule the three local diffs share; they differ in the stamp and in whether
// a key missing locally becomes a deletion.
EntryMap diff_local(const EntryMap& base, const ValueMap& local, std::string_view device_id,
                    const StampFn& stamp, bool delete_missing, std::uint64_t deletion_stamp) {
  EntryMap result;
  // Both maps are walked together in key order, so every result goes in at the end.
  auto b = base.begin();
  auto l = local.begin();
  while (b != base.end() || l != local.end()) {
    // With base keys a, b, d and local keys b, c, the steps are: a here, b as a pair, c as a new
    // key, d here again.
    if (l == local.end() || (b != base.end() && b->first < l->first)) {
      // A base entry without a local value.
      if (delete_missing && b->second.v)
        result.emplace_hint(
            result.end(), b->first,
            Entry{std::nullopt, std::max(deletion_stamp, time_after(b->second.t)), std::string(device_id)});
      else
        result.emplace_hint(result.end(), *b);
      ++b;
      continue;
    }
    const Entry* base_entry = (b != base.end() && b->first == l->first) ? &b->second : nullptr;
    const auto& [key, value] = *l;
    // An unchanged value keeps its old time and device, so it does not count as a fresh edit. A
    // base deletion does not match, so an item that came back is stamped anew.
    if (base_entry && base_entry->v && *base_entry->v == value) {
      result.emplace_hint(result.end(), key, *base_entry);
    } else {
      std::uint64_t t = stamp(key, value, base_entry);
      // If the stamp is 900 and the base says 1000, the entry gets 1001; otherwise the edit would
      // lose to the entry it replaces.
      if (base_entry) t = std::max(t, time_after(base_entry->t));
      result.emplace_hint(result.end(), key, Entry{value, t, std::string(device_id)});
    }
    if (base_entry) ++b;
    ++l;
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
  // Tested before multiplying, since the product would wrap for seconds above 18446744073709551.
  return seconds > kMax / 1000 ? kMax : seconds * 1000;
}

// Ties are settled by content, not by position, so devices that merge the same two entries in
// either order end with the same one.
bool second_is_ahead(const Entry& first, const Entry& second) {
  if (first.t != second.t) return second.t > first.t;
  if (first.d != second.d) return second.d > first.d;  // std::string compares bytes as unsigned
  if (first.v.has_value() != second.v.has_value()) return second.v.has_value();
  if (!first.v) return false;  // two deletions
  // The usual case, an unchanged item on both sides, needs no texts written.
  if (writes_identically(first.v->json(), second.v->json())) return false;
  return second.v->compact_text() > first.v->compact_text();
}

const SyncValue* lookup(const ValueMap* map, std::string_view key) {
  if (!map) return nullptr;
  auto found = map->find(key);
  return found == map->end() ? nullptr : &found->second;
}

bool both_present_and_equal(const SyncValue* a, const SyncValue* b) {
  return a && b && *a == *b;
}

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
    // A base entry, even a deletion, means the key was synced before, so the bookmark's added time
    // does not say when this change was made.
    if (b) return now;
    auto added = bookmark_added_seconds(value);
    return added ? std::min(now, seconds_to_ms_saturating(*added)) : now;
  };
  return diff_local(base, local, device_id, stamp, /*delete_missing=*/true, now);
}

// A key missing locally is kept, since the base also holds other devices' tabs;
// purge_stale_tab_entries drops entries by age.
EntryMap diff_local_tabs(const EntryMap& base, const ValueMap& local, std::string_view device_id,
                         std::uint64_t now) {
  return diff_local(
      base, local, device_id, [now](std::string_view, const SyncValue&, const Entry*) { return now; },
      /*delete_missing=*/false, now);
}

ValueMap select_synced_settings(const ValueMap& settings, const ValueMap& defaults, const EntryMap& base) {
  ValueMap selected;
  for (const auto& [name, value] : settings) {
    // A setting put back to its default is still selected when the base has it; left out,
    // diff_local_settings would keep the old value and the reset would not sync.
    auto found = defaults.find(name);
    if (base.contains(name) || found == defaults.end() || !(found->second == value))
      selected.emplace_hint(selected.end(), name, value);
  }
  return selected;
}

EntryMap merge_entry_maps(const EntryMap& first, const EntryMap& second) {
  EntryMap result;
  // Both maps are walked together in key order, so every result goes in at the end.
  auto a = first.begin();
  auto b = second.begin();
  while (a != first.end() || b != second.end()) {
    if (b == second.end() || (a != first.end() && a->first < b->first)) {
      result.emplace_hint(result.end(), *a++);
    } else if (a == first.end() || b->first < a->first) {
      result.emplace_hint(result.end(), *b++);
    } else {
      result.emplace_hint(result.end(), second_is_ahead(a->second, b->second) ? *b : *a);
      ++a, ++b;
    }
  }
  return result;
}

// An entry exactly at the cutoff stays. Once a deletion is gone, merging with a map that still has
// the old value brings the item back, so the cutoff must leave devices time to see it.
void purge_bookmark_tombstones(EntryMap& map, std::uint64_t cutoff) {
  std::erase_if(map,
                [cutoff](const auto& item) { return item.second.is_deletion() && item.second.t < cutoff; });
}

void purge_stale_tab_entries(EntryMap& map, std::uint64_t cutoff) {
  std::erase_if(map, [cutoff](const auto& item) { return item.second.t < cutoff; });
}

ApplyChanges diff_merged_for_apply(const EntryMap& merged, const ValueMap* snapshot,
                                   const ValueMap* current) {
  ApplyChanges changes;
  for (const auto& [key, entry] : merged) {
    const SyncValue* s = lookup(snapshot, key);
    const SyncValue* c = lookup(current, key);
    if (!entry.v) {
      // Removed if the item is still what the round started from; an edit or removal made
      // meanwhile stands.
      if (both_present_and_equal(s, c)) changes.removals.push_back(key);
      continue;
    }
    // The round brought nothing new for this key, so a newer local edit is left alone.
    if (s && *s == *entry.v) continue;
    // With snapshot A and merged B, a current A becomes B, but a current C stays. A key in neither
    // map is a new item.
    if (both_present_and_equal(s, c) || (!s && !c))
      changes.updates.emplace_hint(changes.updates.end(), key, *entry.v);
  }
  return changes;
}

}  // namespace velmorin
