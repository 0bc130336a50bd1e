// One keystroke's completion in the address bar, over a well-used profile:
// 100,000 visits and 5,000 bookmarks. It runs on the UI thread while the user
// types, so it has to stay well under a frame.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "shell/chrome/address_suggestions.h"
#include "shell/core/shell_state.h"
#include "storage/storage.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

struct UsedProfile {
  TempDir dir;
  std::optional<ShellState> state;

  UsedProfile() {
    auto storage = open_storage(dir.path() / "velmorin.db");
    if (!storage) std::abort();
    const Status filled = storage->conn.execute_batch(
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
        "INSERT INTO visits (url, title, visited_at) "
        "SELECT 'https://www.site' || (i % 20000) || '.example/article/' || i, 'Article ' || i, 1700000000 + "
        "i "
        "FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999) "
        "INSERT INTO bookmarks (url, title, created_at) "
        "SELECT 'https://mark' || i || '.example/docs/', 'Mark ' || i, 1700000000 + i FROM n;"
        "COMMIT;");
    if (!filled) std::abort();
    state.emplace(std::move(*storage));
  }
};

// The worst keystroke: nothing completes, so every bookmark and the recent
// visits are read.
void BM_SuggestWithoutMatch(benchmark::State& run) {
  UsedProfile profile;
  for (auto _ : run) benchmark::DoNotOptimize(suggest_for_address(*profile.state, "zq"));
}
BENCHMARK(BM_SuggestWithoutMatch)->Unit(benchmark::kMicrosecond);

void BM_SuggestFromVisits(benchmark::State& run) {
  UsedProfile profile;
  for (auto _ : run) benchmark::DoNotOptimize(suggest_for_address(*profile.state, "site1999"));
}
BENCHMARK(BM_SuggestFromVisits)->Unit(benchmark::kMicrosecond);

void BM_SuggestFromBookmarks(benchmark::State& run) {
  UsedProfile profile;
  for (auto _ : run) benchmark::DoNotOptimize(suggest_for_address(*profile.state, "mark1"));
}
BENCHMARK(BM_SuggestFromBookmarks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmorin
