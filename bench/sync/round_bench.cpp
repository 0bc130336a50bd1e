// One whole sync round against the loopback cloud-profile peer: 5,000
// bookmarks and 20 open tabs pushed to an empty profile (the heaviest round
// a device makes), timed from the first request to the last answer.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "peers/cloud/cloud_peer.h"
#include "sync/crypto.h"
#include "sync/sync_round.h"

namespace velmorin {
namespace {

// Bookmark i goes on site i % 700 but keeps i in its path, so numbers 1 and 701 share site1 and
// all 5,000 addresses still differ. The tabs value nests two windows of ten address strings each.
SyncSnapshot large_snapshot() {
  SyncSnapshot snapshot;
  for (int i = 0; i < 5000; ++i) {
    DatedBookmark bookmark{fmt::format("https://site{}.example/articles/{}", i % 700, i),
                           fmt::format("An article worth keeping, number {}", i), 1700000000 + i};
    snapshot.bookmarks.insert(make_bookmark_sync_value(bookmark));
  }
  nlohmann::json windows = nlohmann::json::array();
  for (int w = 0; w < 2; ++w) {
    nlohmann::json tabs = nlohmann::json::array();
    for (int t = 0; t < 10; ++t) tabs.push_back(fmt::format("https://open{}.example/page/{}", w, t));
    windows.push_back(tabs);
  }
  snapshot.tabs = SyncValue(nlohmann::json{{"day", 20000}, {"name", "bench (Linux)"}, {"windows", windows}});
  return snapshot;
}

void BM_FirstRoundOfALargeProfile(benchmark::State& bench) {
  sync_testing::CloudPeer peer;
  const SyncSnapshot snapshot = large_snapshot();
  const SecretKey key = random_secret_key();
  std::uint64_t bytes = 0;
  for (auto _ : bench) {
    // The reset, the token and a new client are set up with the clock stopped, so each pass starts
    // from the same state and only the round itself is timed.
    bench.PauseTiming();
    peer.reset();
    peer.set_tokens({{"bench-token", "bench"}});
    ProfileClient client(peer.base_url(), "bench-token");
    const CollectionStore store = client.as_store();
    bench.ResumeTiming();
    auto outcome = run_sync_round(
        store, key, [](const SecretKey&) { return true; }, std::nullopt, snapshot, "00112233aabbccdd",
        1750000000000);
    // The expected count is 2, one for the bookmarks and one for the tabs, not one per bookmark.
    if (!outcome || outcome->pushed != 2) bench.SkipWithError("the round did not push bookmarks and tabs");
    // Each pass has its own client and this assigns rather than adds, so the counter shows the
    // last pass, not a total.
    bytes = client.bytes_sent();
  }
  bench.counters["bytes_sent"] = double(bytes);
}
BENCHMARK(BM_FirstRoundOfALargeProfile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace velmorin
