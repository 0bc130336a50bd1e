// The local diffs against the base, and the settings that belong in the cloud profile.
#include "sync/entries.h"

#include <gtest/gtest.h>

#include "sync/support.h"

namespace velmorin {
namespace {

using sync_test::deleted;
using sync_test::put;
using sync_test::value;

// The largest time stamp an entry can carry; the saturation tests below build on it.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(SyncValueEquality, NumbersCompareWithinTheirKind) {
  // JSON libraries may hold 1 as a signed or an unsigned integer; both count as the same value
  // here, while 1.0 is another kind. Without this, a value built in code could look changed
  // against the same value read from text.
  EXPECT_EQ(value("1"), SyncValue(nlohmann::json(std::int64_t{1})));
  EXPECT_NE(value("1"), value("1.0"));
  EXPECT_EQ(value("1.5"), value("1.50"));
  EXPECT_EQ(value("-3"), SyncValue(nlohmann::json(std::int64_t{-3})));
  EXPECT_NE(value("-3"), value("-3.0"));
  EXPECT_EQ(SyncValue(nlohmann::json(std::int64_t{7})), value("7")) << "a built integer equals a read one";
  // Member order in an object is ignored, but the order of array items counts, as the [1,2] case
  // below shows.
  EXPECT_EQ(value(R"({"b":1,"a":[true,null,"x"]})"), value(R"({"a":[true,null,"x"],"b":1})"));
  EXPECT_NE(value(R"({"a":1})"), value(R"({"a":1,"b":1})"));
  EXPECT_NE(value(R"({"a":1})"), value(R"({"b":1})"));
  EXPECT_NE(value("[1,2]"), value("[2,1]"));
  EXPECT_NE(value(R"("1")"), value("1"));
  EXPECT_NE(value("null"), value("false"));
}

TEST(SyncValueEquality, CompactTextOrdersMembersByName) {
  EXPECT_EQ(value(R"({"title":"T","added":5})").compact_text(), R"({"added":5,"title":"T"})");
}

TEST(SyncValueReading, RepeatedMemberNamesAreRefusedAtAnyDepth) {
  for (std::string_view text : {R"({"a":1,"a":2})", R"([{"x":{"y":1,"y":1}}])"}) {
    auto parsed = parse_json_strict(text);
    // The strict parser lets repeated names through, so the refusal must come from
    // read_sync_value. The second text hides the repeat in an object inside an array.
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(read_sync_value(*parsed)) << text;
  }
}

TEST(SyncTimes, TimeAfterSaturates) {
  EXPECT_EQ(time_after(0), 1u);
  EXPECT_EQ(time_after(kMax - 1), kMax);
  // Wrapping to 0 would make the newest change look like the oldest.
  EXPECT_EQ(time_after(kMax), kMax);
}

TEST(SyncLocalDiff, Settings) {
  // One row for each way a setting can relate to the base: equal, different, deleted there but set
  // here, and absent here.
  EntryMap base = {
      {"same", put("1", 10, "other")},
      {"changed", put("1", 5000, "other")},
      {"was_deleted", deleted(20, "other")},
      {"missing_here", put("true", 30, "other")},
  };
  ValueMap local = {
      {"same", value("1")},
      {"changed", value("2")},
      {"was_deleted", value(R"("x")")},
      {"brand_new", value("false")},
  };
  // Settings changed at 100, before the base entry of "changed": that one gets base t + 1.
  EntryMap diff = diff_local_settings(base, local, "me", /*settings_time=*/100, /*now=*/1000);
  // The result is the whole map, not just the changes. An equal value keeps the base's stamp and
  // device. "changed" gets the later of 100 and 5000 + 1, so 5001; "was_deleted" gets the later of
  // 100 and 21, so 100. A setting absent here is carried over and not deleted.
  EntryMap expected = {
      {"same", put("1", 10, "other")},
      {"changed", put("2", 5001, "me")},
      {"was_deleted", put(R"("x")", 100, "me")},
      {"brand_new", put("false", 100, "me")},
      {"missing_here", put("true", 30, "other")},
  };
  EXPECT_EQ(diff, expected);
  // The settings time never lies in the future.
  EXPECT_EQ(diff_local_settings({}, local, "me", 5000, 1000).at("brand_new").t, 1000u);
  // A settings time of 0 stamps new entries 0; changed ones still go after their base.
  EntryMap at_zero = diff_local_settings(base, local, "me", 0, 1000);
  EXPECT_EQ(at_zero.at("brand_new").t, 0u);
  EXPECT_EQ(at_zero.at("changed").t, 5001u);
}

TEST(SyncLocalDiff, BookmarksStampsAndDeletions) {
  EntryMap base = {
      {"https://kept/", put(R"({"added":1,"title":"K"})", 1000, "other")},
      {"https://renamed/", put(R"({"added":1,"title":"Old"})", 1000, "other")},
      {"https://removed/", put(R"({"added":1,"title":"R"})", 900, "other")},
      {"https://removed-ahead/", put(R"({"added":1,"title":"R"})", 9000, "other")},
      {"https://gone-before/", deleted(500, "other")},
  };
  // The new bookmarks probe the "added" member, from which a first stamp is derived: usable, ahead
  // of the clock, absent, negative, fractional and too large to multiply.
  ValueMap local = {
      {"https://kept/", value(R"({"added":1,"title":"K"})")},
      {"https://renamed/", value(R"({"added":1,"title":"New"})")},
      {"https://new-old/", value(R"({"added":2,"title":"N"})")},
      {"https://new-future/", value(R"({"added":99999,"title":"F"})")},
      {"https://new-no-time/", value(R"({"title":"N"})")},
      {"https://new-negative/", value(R"({"added":-5,"title":"N"})")},
      {"https://new-float/", value(R"({"added":2.5,"title":"N"})")},
      {"https://new-huge/", value(R"({"added":18446744073709551615,"title":"N"})")},
  };
  const std::uint64_t now = 5000;
  EntryMap diff = diff_local_bookmarks(base, local, "me", now);
  // "added" is in seconds and stamps in milliseconds, so 2 becomes 2000; a result past now, or an
  // unusable number, becomes now. A bookmark missing here turns into a deletion at the later of
  // now and base t + 1: 5000 for a base of 900, 9001 for 9000. An existing deletion keeps its
  // stamp, so it isn't renewed on every sync.
  EntryMap expected = {
      {"https://kept/", put(R"({"added":1,"title":"K"})", 1000, "other")},
      {"https://renamed/", put(R"({"added":1,"title":"New"})", now, "me")},
      {"https://new-old/", put(R"({"added":2,"title":"N"})", 2000, "me")},
      {"https://new-future/", put(R"({"added":99999,"title":"F"})", now, "me")},
      {"https://new-no-time/", put(R"({"title":"N"})", now, "me")},
      {"https://new-negative/", put(R"({"added":-5,"title":"N"})", now, "me")},
      {"https://new-float/", put(R"({"added":2.5,"title":"N"})", now, "me")},
      {"https://new-huge/", put(R"({"added":18446744073709551615,"title":"N"})", now, "me")},
      {"https://removed/", deleted(now, "me")},
      {"https://removed-ahead/", deleted(9001, "me")},
      {"https://gone-before/", deleted(500, "other")},
  };
  EXPECT_EQ(diff, expected);
}

TEST(SyncLocalDiff, ClockBehindStillOrdersAfterTheBase) {
  // This device's clock is an hour behind the one that wrote the base.
  const std::uint64_t hour = 3600000, base_t = 10 * hour;
  EntryMap base = {{"k", put("1", base_t, "ahead")}};
  ValueMap changed = {{"k", value("2")}};
  // The base is at 36000000 and the local clock at 32400000. Stamped with the local clock, the
  // edit would sort before the value it replaces, so it gets 36000001.
  EXPECT_EQ(diff_local_settings(base, changed, "behind", base_t - hour, base_t - hour).at("k").t, base_t + 1);
  EXPECT_EQ(diff_local_bookmarks(base, changed, "behind", base_t - hour).at("k").t, base_t + 1);
  EXPECT_EQ(diff_local_tabs(base, changed, "behind", base_t - hour).at("k").t, base_t + 1);
  // The same rule holds for a deletion: an empty local map means that every bookmark was removed.
  EXPECT_EQ(diff_local_bookmarks(base, {}, "behind", base_t - hour).at("k"), deleted(base_t + 1, "behind"));
}

TEST(SyncLocalDiff, BaseAtTheLastTimeDoesNotWrap) {
  EntryMap base = {{"k", put("1", kMax, "other")}};
  ValueMap changed = {{"k", value("2")}};
  // There is no later time to give, so the changed entry shares the base's stamp.
  EXPECT_EQ(diff_local_settings(base, changed, "me", 5, 5).at("k").t, kMax);
  EXPECT_EQ(diff_local_bookmarks(base, {}, "me", 5).at("k").t, kMax);
}

TEST(SyncLocalDiff, TabsPassOtherDevicesThrough) {
  EntryMap base = {
      {"dev-a", put(R"({"name":"A","windows":[["https://a/"]]})", 100, "dev-a")},
      {"me", put(R"({"name":"Me","windows":[]})", 100, "me")},
  };
  // The local map holds only this device's own tabs. A device missing from it is not a removal,
  // unlike a missing bookmark.
  ValueMap local = {{"me", value(R"({"name":"Me","windows":[["https://x/"]]})")}};
  EntryMap diff = diff_local_tabs(base, local, "me", 7000);
  EntryMap expected = {
      {"dev-a", put(R"({"name":"A","windows":[["https://a/"]]})", 100, "dev-a")},
      {"me", put(R"({"name":"Me","windows":[["https://x/"]]})", 7000, "me")},
  };
  EXPECT_EQ(diff, expected);
  EXPECT_EQ(diff_local_tabs(base, {}, "me", 7000), base) << "no snapshot tabs deletes nothing";
}

TEST(SyncSelectSettings, DefaultsStayOutUntilSynced) {
  ValueMap defaults = {{"theme", value(R"("system")")}, {"https_only", value("true")}};
  ValueMap settings = {
      {"theme", value(R"("system")")},
      {"https_only", value("false")},
      {"unknown_to_defaults", value("1")},
  };
  // "theme" equals its default and has no base entry, so it stays out. A setting without a known
  // default is kept, as there is nothing to compare it with.
  EXPECT_EQ(select_synced_settings(settings, defaults, {}),
            (ValueMap{{"https_only", value("false")}, {"unknown_to_defaults", value("1")}}));
  // Once synced, a return to the default is a change like any other.
  EntryMap base = {{"theme", put(R"("dark")", 5, "other")}};
  EXPECT_EQ(select_synced_settings(settings, defaults, base), settings);
  // Selection must run before the diff with the same base. If "theme" were left out here, the diff
  // would carry over the base's "dark" and the return to "system" would be lost.
  EntryMap diff = diff_local_settings(base, select_synced_settings(settings, defaults, base), "me", 50, 100);
  EXPECT_EQ(diff.at("theme"), put(R"("system")", 50, "me"));
}

}  // namespace
}  // namespace velmorin
