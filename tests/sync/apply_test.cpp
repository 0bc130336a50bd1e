// What a finished round writes back into the browser's data.
#include <gtest/gtest.h>

#include "sync/entries.h"
#include "sync/support.h"

namespace velmorin {
namespace {

using sync_test::deleted;
using sync_test::put;
using sync_test::value;

struct ApplyCase {
  const char* name;
  Entry merged;
  std::optional<std::string> snapshot;  // JSON text of S[k], none when absent
  std::optional<std::string> current;   // JSON text of C[k]
  enum { Nothing, Remove, Update } outcome;
};

TEST(SyncApply, WritesBackOnlyWhereNothingChangedMeanwhile) {
  const ApplyCase cases[] = {
      {"deletion, untouched since the snapshot", deleted(9, "x"), "1", "1", ApplyCase::Remove},
      {"deletion, changed meanwhile", deleted(9, "x"), "1", "2", ApplyCase::Nothing},
      {"deletion, removed meanwhile", deleted(9, "x"), "1", std::nullopt, ApplyCase::Nothing},
      {"deletion, added meanwhile", deleted(9, "x"), std::nullopt, "1", ApplyCase::Nothing},
      {"deletion, absent everywhere", deleted(9, "x"), std::nullopt, std::nullopt, ApplyCase::Nothing},
      {"value the snapshot already had", put("1", 9, "x"), "1", "2", ApplyCase::Nothing},
      {"new value, untouched since", put("2", 9, "x"), "1", "1", ApplyCase::Update},
      {"new value, changed meanwhile", put("2", 9, "x"), "1", "3", ApplyCase::Nothing},
      {"new value, removed meanwhile", put("2", 9, "x"), "1", std::nullopt, ApplyCase::Nothing},
      {"new item", put("2", 9, "x"), std::nullopt, std::nullopt, ApplyCase::Update},
      {"new item, added here meanwhile", put("2", 9, "x"), std::nullopt, "5", ApplyCase::Nothing},
      {"1 and 1.0 differ", put("1.0", 9, "x"), "1", "1", ApplyCase::Update},
  };
  for (const ApplyCase& c : cases) {
    EntryMap merged = {{"k", c.merged}};
    ValueMap snapshot, current;
    if (c.snapshot) snapshot.emplace("k", value(*c.snapshot));
    if (c.current) current.emplace("k", value(*c.current));
    ApplyChanges changes = diff_merged_for_apply(merged, &snapshot, &current);
    EXPECT_EQ(changes.removals.size(), c.outcome == ApplyCase::Remove ? 1u : 0u) << c.name;
    ASSERT_EQ(changes.updates.size(), c.outcome == ApplyCase::Update ? 1u : 0u) << c.name;
    if (c.outcome == ApplyCase::Update) {
      EXPECT_EQ(changes.updates.at("k"), *c.merged.v) << c.name;
    }
  }
}

TEST(SyncApply, MissingMapsHaveNoValues) {
  EntryMap merged = {{"a", put("1", 1, "x")}, {"b", deleted(1, "x")}};
  ApplyChanges changes = diff_merged_for_apply(merged, nullptr, nullptr);
  EXPECT_TRUE(changes.removals.empty());
  EXPECT_EQ(changes.updates, (ValueMap{{"a", value("1")}}));
  ValueMap current = {{"a", value("1")}};
  EXPECT_TRUE(diff_merged_for_apply(merged, nullptr, &current).updates.empty());
}

TEST(SyncApply, ResultsInKeyOrder) {
  EntryMap merged = {
      {"b", deleted(1, "x")}, {"a", deleted(1, "x")}, {"c", put("3", 1, "x")}, {"B", deleted(1, "x")}};
  ValueMap both = {{"a", value("1")}, {"b", value("1")}, {"B", value("1")}};
  ApplyChanges changes = diff_merged_for_apply(merged, &both, &both);
  EXPECT_EQ(changes.removals, (std::vector<std::string>{"B", "a", "b"}));
  EXPECT_EQ(changes.updates, (ValueMap{{"c", value("3")}}));
}

TEST(SyncApply, ASettingChangedDuringTheRoundSurvives) {
  ValueMap snapshot = {{"theme", value(R"("light")")}, {"zoom", value("100")}};
  ValueMap current = {{"theme", value(R"("dark")")}, {"zoom", value("100")}};  // changed while the round ran
  EntryMap merged = {{"theme", put(R"("system")", 50, "other")}, {"zoom", put("125", 50, "other")}};
  ApplyChanges changes = diff_merged_for_apply(merged, &snapshot, &current);
  EXPECT_TRUE(changes.removals.empty());
  EXPECT_EQ(changes.updates, (ValueMap{{"zoom", value("125")}}));
}

}  // namespace
}  // namespace velmorin
