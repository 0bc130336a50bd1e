// A round's pure work on a profile of 10,000 bookmarks: the local diff against
// the base, the merge with the stored entries, the tombstone purge and the
// write-back comparison; and the collection's JSON form both ways.
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.h"
#include "sync/entries.h"
#include "sync/entry_json.h"

namespace velmorin {
namespace {

constexpr int kBookmarks = 10000;
constexpr std::uint64_t kNow = 1'800'000'000'000;

SyncValue bookmark(int i, std::string_view title_suffix) {
  return SyncValue(JsonMap{{"title", "Bookmark number " + std::to_string(i) + std::string(title_suffix)},
                           {"added", 1'700'000'000 + i}});
}

std::string url(int i) {
  return "https://example-" + std::to_string(i % 97) + ".org/path/page-" + std::to_string(i);
}

struct Profile {
  EntryMap base;    // the last round
  ValueMap local;   // this device now: 2% renamed, 1% removed, 1% added
  EntryMap stored;  // the cloud profile: another device renamed 2% and removed 1%
};

Profile make_profile() {
  Profile p;
  for (int i = 0; i < kBookmarks; ++i) {
    SyncValue value = bookmark(i, "");
    p.base.emplace(url(i), Entry{value, kNow - 10'000'000 + std::uint64_t(i), "device-b"});
    if (i % 100 != 0) p.local.emplace(url(i), i % 50 == 1 ? bookmark(i, " (here)") : value);
  }
  for (int i = kBookmarks; i < kBookmarks + kBookmarks / 100; ++i) p.local.emplace(url(i), bookmark(i, ""));
  p.stored = p.base;
  for (int i = 0; i < kBookmarks; i += 50)
    p.stored[url(i + 2)] = Entry{bookmark(i + 2, " (there)"), kNow - 5000, "device-c"};
  for (int i = 0; i < kBookmarks; i += 100)
    p.stored[url(i + 3)] = Entry{std::nullopt, kNow - 4000, "device-c"};
  return p;
}

void BM_ThreeWayMergeOfBookmarks(benchmark::State& state) {
  const Profile p = make_profile();
  for (auto _ : state) {
    EntryMap local = diff_local_bookmarks(p.base, p.local, "device-a", kNow);
    EntryMap merged = merge_entry_maps(local, p.stored);
    purge_bookmark_tombstones(merged, kNow - kBookmarkTombstoneMaxAgeMs);
    ApplyChanges changes = diff_merged_for_apply(merged, &p.local, &p.local);
    benchmark::DoNotOptimize(changes);
  }
  state.SetItemsProcessed(state.iterations() * kBookmarks);
}
BENCHMARK(BM_ThreeWayMergeOfBookmarks)->Unit(benchmark::kMillisecond);

void BM_BookmarkCollectionJson(benchmark::State& state) {
  const Plain plain{kPlainSchemaVersion, make_profile().stored};
  for (auto _ : state) {
    std::string text = serialize_plain(plain);
    auto read = parse_plain(text);
    if (!read) state.SkipWithError("collection did not read back");
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(state.iterations() * kBookmarks);
}
BENCHMARK(BM_BookmarkCollectionJson)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmorin
