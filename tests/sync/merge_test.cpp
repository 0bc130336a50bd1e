// The merge of two entry maps with its tie-breaks, and the purges.
#include <gtest/gtest.h>

#include "sync/entries.h"
#include "sync/support.h"

namespace velmorin {
namespace {

using sync_test::deleted;
using sync_test::put;
using sync_test::value;

// The two entries are passed as the first and second map's value for one shared key. When
// second_wins is false the first entry must come out, which includes full ties.
struct TieCase {
  const char* name;
  Entry first, second;
  bool second_wins;
};

// The larger t wins; then the larger device id, compared as unsigned bytes; then a value over a
// deletion; then the larger compact JSON text; otherwise the first stays. Texts are not compared
// as numbers: "2" beats "10" because '2' is greater than '1', and "1.0" beats "1" because it goes
// on longer.
TEST(SyncMerge, TieBreakRulesInOrder) {
  const TieCase cases[] = {
      {"larger t wins", put("1", 10, "a"), put("2", 11, "a"), true},
      {"smaller t loses", put("1", 11, "a"), put("2", 10, "z"), false},
      {"t compares unsigned", put("1", 1, "a"), put("2", std::uint64_t{1} << 63, "a"), true},
      {"deletion with larger t wins", put("1", 10, "a"), deleted(11, "a"), true},
      {"equal t: larger device id", put("1", 10, "dev-a"), put("2", 10, "dev-b"), true},
      {"equal t: smaller device id loses", put("1", 10, "dev-b"), put("2", 10, "dev-a"), false},
      {"equal t: a prefix id is smaller", put("1", 10, "dev"), put("2", 10, "dev-a"), true},
      {"ids compare bytes, not case", put("1", 10, "a"), put("2", 10, "B"), false},
      {"ids compare bytes unsigned", put("1", 10, "z"), put("2", 10, "\xc3\xa9"), true},
      {"deletion beats value on larger id", put("1", 10, "a"), deleted(10, "b"), true},
      {"same t and d: value beats deletion", deleted(10, "a"), put("1", 10, "a"), true},
      {"same t and d: deletion does not replace value", put("1", 10, "a"), deleted(10, "a"), false},
      {"two deletions: first stays", deleted(10, "a"), deleted(10, "a"), false},
      {"larger compact text wins", put(R"("abc")", 10, "a"), put(R"("abd")", 10, "a"), true},
      {"smaller compact text loses", put("2", 10, "a"), put("10", 10, "a"), false},
      {"1.0 is text 1.0, larger than 1", put("1", 10, "a"), put("1.0", 10, "a"), true},
      {"equal texts: first stays", put(R"({"a":1})", 10, "a"), put(R"({"a":1})", 10, "a"), false},
  };
  for (const TieCase& c : cases) {
    EntryMap merged = merge_entry_maps({{"k", c.first}}, {{"k", c.second}});
    ASSERT_EQ(merged.size(), 1u);
    // The values differ wherever the choice matters, so comparing whole entries shows which side
    // was taken.
    EXPECT_EQ(merged.at("k"), c.second_wins ? c.second : c.first) << c.name;
  }
}

TEST(SyncMerge, IsTheSameOnBothDevices) {
  // Two devices changed the same item with the same time: both end with the larger id's entry.
  EntryMap on_a = {{"theme", put(R"("dark")", 500, "dev-a")}};
  EntryMap on_b = {{"theme", put(R"("light")", 500, "dev-b")}};
  // Each device merges with its own map first, so the result must not depend on the order of the
  // arguments, or the two would never settle on the same data.
  EXPECT_EQ(merge_entry_maps(on_a, on_b), merge_entry_maps(on_b, on_a));
  EXPECT_EQ(merge_entry_maps(on_a, on_b).at("theme").d, "dev-b");
}

// For "c" the deletion at 3 beats the value at 2 and stays in the result as an entry. Dropping it
// would let a device that still holds the old value bring the item back.
TEST(SyncMerge, KeysOfEitherSideAreKept) {
  EntryMap first = {{"a", put("1", 1, "x")}, {"c", deleted(3, "x")}};
  EntryMap second = {{"b", put("2", 2, "y")}, {"c", put("3", 2, "y")}, {"d", deleted(4, "y")}};
  EntryMap expected = {
      {"a", put("1", 1, "x")}, {"b", put("2", 2, "y")}, {"c", deleted(3, "x")}, {"d", deleted(4, "y")}};
  EXPECT_EQ(merge_entry_maps(first, second), expected);
  EXPECT_EQ(merge_entry_maps({}, second), second);
  EXPECT_EQ(merge_entry_maps(first, {}), first);
}

TEST(SyncMerge, ThreeWayRounds) {
  // Base as both devices last saw it.
  EntryMap base = {
      {"https://a/", put(R"({"added":1,"title":"A"})", 1000, "dev-b")},
      {"https://b/", put(R"({"added":1,"title":"B"})", 1000, "dev-b")},
  };
  // Device A removed https://a/ and renamed https://b/ at 2000; the stored copy is still the base.
  ValueMap local_a = {{"https://b/", value(R"({"added":1,"title":"B2"})")}};
  EntryMap diff_a = diff_local_bookmarks(base, local_a, "dev-a", 2000);
  EntryMap merged = merge_entry_maps(diff_a, base);
  EXPECT_EQ(merged.at("https://a/"), deleted(2000, "dev-a"));
  EXPECT_EQ(merged.at("https://b/"), put(R"({"added":1,"title":"B2"})", 2000, "dev-a"));

  // Device B still has both unchanged: its diff keeps the base, and the stored deletion wins.
  ValueMap local_b = {{"https://a/", value(R"({"added":1,"title":"A"})")},
                      {"https://b/", value(R"({"added":1,"title":"B"})")}};
  // Unchanged items keep the base's time of 1000 and are not stamped 2500. With 2500 they would
  // beat device A's changes at 2000 and undo both the removal and the rename.
  EntryMap merged_b = merge_entry_maps(diff_local_bookmarks(base, local_b, "dev-b", 2500), merged);
  EXPECT_EQ(merged_b, merged);

  // A bookmark new on a device loses to an older stored deletion when added before it, and wins when after.
  EntryMap stored = {{"https://c/", deleted(5000, "dev-a")}};
  // A new bookmark takes its time from "added", in seconds, and not from the 9000 passed as the
  // current time. Added at 4 gives 4000, below the deletion's 5000; added at 6 gives 6000, above
  // it.
  ValueMap added_before = {{"https://c/", value(R"({"added":4,"title":"C"})")}};
  ValueMap added_after = {{"https://c/", value(R"({"added":6,"title":"C"})")}};
  EXPECT_TRUE(merge_entry_maps(diff_local_bookmarks({}, added_before, "dev-b", 9000), stored)
                  .at("https://c/")
                  .is_deletion());
  EXPECT_FALSE(merge_entry_maps(diff_local_bookmarks({}, added_after, "dev-b", 9000), stored)
                   .at("https://c/")
                   .is_deletion());
}

TEST(SyncMerge, ASettingStampedZeroLosesToTheStoredOne) {
  EntryMap stored = {{"theme", put(R"("dark")", 1, "dev-a")}};
  // The local device id "dev-z" is larger than "dev-a" and would win a tie, so it is the time, 0
  // against 1, that makes the local entry lose.
  EntryMap local = diff_local_settings({}, {{"theme", value(R"("light")")}}, "dev-z", 0, 100);
  EXPECT_EQ(merge_entry_maps(local, stored).at("theme"), stored.at("theme"));
}

TEST(SyncPurge, BookmarkTombstonesOnly) {
  EntryMap map = {
      {"old-deletion", deleted(99, "a")},
      {"deletion-at-cutoff", deleted(100, "a")},
      {"old-value", put("1", 5, "a")},
      {"new-deletion", deleted(500, "a")},
  };
  // The cutoff itself is kept: a deletion at 99 goes and one at 100 stays. A value stays however
  // old it is, since dropping it would lose a bookmark.
  purge_bookmark_tombstones(map, 100);
  EntryMap expected = {{"deletion-at-cutoff", deleted(100, "a")},
                       {"old-value", put("1", 5, "a")},
                       {"new-deletion", deleted(500, "a")}};
  EXPECT_EQ(map, expected);
  EntryMap untouched = expected;
  // No unsigned time is below 0, so a cutoff of 0 purges nothing.
  purge_bookmark_tombstones(untouched, 0);
  EXPECT_EQ(untouched, expected);
}

// Unlike bookmarks, tab entries go by age alone, value or deletion alike, with the same inclusive
// cutoff. A device that no longer syncs thus fades from the list.
TEST(SyncPurge, StaleTabEntriesOfAnyKind) {
  EntryMap map = {
      {"dev-old", put(R"({"name":"Old"})", 99, "dev-old")},
      {"dev-gone", deleted(10, "dev-gone")},
      {"dev-at-cutoff", put(R"({"name":"C"})", 100, "dev-at-cutoff")},
  };
  purge_stale_tab_entries(map, 100);
  EXPECT_EQ(map, (EntryMap{{"dev-at-cutoff", put(R"({"name":"C"})", 100, "dev-at-cutoff")}}));
}

TEST(SyncPurge, OwnUnchangedTabsComeBackTheNextRound) {
  // Starting at day 100 leaves room to subtract 31 days and the maximum age without the unsigned
  // values wrapping.
  const std::uint64_t day = 86400000, start = 100 * day;
  ValueMap mine = {{"me", value(R"({"name":"Me","windows":[]})")}};
  EntryMap base = {{"me", put(R"({"name":"Me","windows":[]})", start - 31 * day, "me")}};
  // Round one: unchanged, so the diff keeps the old entry, and the purge drops it.
  EntryMap merged = merge_entry_maps(diff_local_tabs(base, mine, "me", start), base);
  // The entry is 31 days old, just past the maximum age, so even this device's own entry is
  // dropped although its tabs still exist.
  purge_stale_tab_entries(merged, start - kTabEntryMaxAgeMs);
  EXPECT_TRUE(merged.empty());
  // Round two: no base entry any more, so it is written again, stamped now.
  EntryMap next = merge_entry_maps(diff_local_tabs(merged, mine, "me", start + day), merged);
  EXPECT_EQ(next.at("me").t, start + day);
}

}  // namespace
}  // namespace velmorin
