// The store's hot paths on a profile with a long history: a visit recorded
// per page load, the recent-visit listings of the history page (1,000), the
// address bar (500) and the new-tab page (400), and the bookmark reads done
// on every chrome refresh and page render.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "storage/storage.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

constexpr int kVisits = 100'000;
constexpr int kBookmarks = 1'000;

void check(const Status& status, const char* what) {
  if (!status) {
    std::fprintf(stderr, "%s: %s\n", what, status.error().display().c_str());
    std::abort();
  }
}

// One store for the whole program, filled once: 100,000 visits a second
// apart and 1,000 bookmarks, as a well-used profile would hold.
struct FilledStore {
  FilledStore() {
    auto opened = open_storage(dir.path() / "velmorin.db");
    if (!opened) std::abort();
    storage.emplace(std::move(*opened));
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kVisits) +
        ") INSERT INTO visits (url, title, visited_at) SELECT 'https://site' || (i % 500) || "
        "'.example/page/' || i, "
        "'Page number ' || i, 1700000000 + i FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kBookmarks) +
        ") INSERT INTO bookmarks (url, title, created_at) SELECT 'https://bookmark' || i || '.example/', "
        "'Bookmark ' || i, 1700000000 + i FROM n;";
    check(storage->conn.execute_batch(fill.c_str()), "filling the store");
  }
  TempDir dir;
  std::optional<Storage> storage;
};

const Storage& filled_store() {
  static FilledStore store;
  return *store.storage;
}

void BM_RecordVisit(benchmark::State& state) {
  const Storage& storage = filled_store();
  for (auto _ : state)
    check(record_visit(storage, "https://news.example/article/12345", "An article"), "record");
}
BENCHMARK(BM_RecordVisit);

void BM_ListRecentVisits(benchmark::State& state) {
  const Storage& storage = filled_store();
  for (auto _ : state) {
    auto visits = list_recent_visits(storage, state.range(0));
    if (!visits) std::abort();
    benchmark::DoNotOptimize(visits->data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListRecentVisits)->Arg(400)->Arg(500)->Arg(1000);

void BM_ListBookmarks(benchmark::State& state) {
  const Storage& storage = filled_store();
  for (auto _ : state) {
    auto bookmarks = list_bookmarks(storage);
    if (!bookmarks) std::abort();
    benchmark::DoNotOptimize(bookmarks->data());
  }
  state.SetItemsProcessed(state.iterations() * kBookmarks);
}
BENCHMARK(BM_ListBookmarks);

void BM_IsBookmarked(benchmark::State& state) {
  const Storage& storage = filled_store();
  for (auto _ : state) {
    auto found = is_bookmarked(storage, "https://bookmark500.example/");
    if (!found || !*found) std::abort();
  }
}
BENCHMARK(BM_IsBookmarked);

}  // namespace
}  // namespace velmorin
