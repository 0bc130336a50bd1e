// Drawing the browser's own pages: each is rendered afresh whenever a tab
// shows it (a failed load, a reload, back and forward), on the UI thread.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "pages/list_pages.h"
#include "pages/notice_pages.h"
#include "pages/page_shell.h"
#include "pages/shortcuts_page.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

void BM_LoadErrorPage(benchmark::State& state) {
  const std::string url = "https://shop.example:8443/catalogue/items?page=3&sort=price#top";
  for (auto _ : state) benchmark::DoNotOptimize(render_load_error_page(url, LoadErrorKind::NoConnection));
}
BENCHMARK(BM_LoadErrorPage);

void BM_ShortcutsPage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(render_shortcuts_page());
}
BENCHMARK(BM_ShortcutsPage);

// A list page's data: 500 history rows whose titles carry markup to escape.
void BM_PageShellWithListData(benchmark::State& state) {
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < 500; ++i) {
    items.push_back({{"id", i},
                     {"url", "https://site" + std::to_string(i) + ".example/a/b?c=d"},
                     {"title", "Page <" + std::to_string(i) + "> & \"more\" </script>"},
                     {"ts", 1'765'000'000 + i}});
  }
  const nlohmann::json data = {{"kind", "history"}, {"items", items}, {"empty", "No history yet."}};
  for (auto _ : state)
    benchmark::DoNotOptimize(render_page_shell("History", "", "<div id=\"list\"></div>", &data));
}
BENCHMARK(BM_PageShellWithListData);

// A store in a fresh folder filled by SQL: `visits` visits and `bookmarks`
// bookmarks whose titles carry markup to escape.
struct FilledStore {
  TempDir dir;
  std::optional<Storage> storage;
};
std::unique_ptr<FilledStore> filled_store(int visits, int bookmarks) {
  auto store = std::make_unique<FilledStore>();
  auto opened = open_storage(store->dir.path() / "velmorin.db");
  if (!opened) std::abort();
  store->storage.emplace(std::move(*opened));
  const std::string sql =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(visits) +
      ") INSERT INTO visits (url, title, visited_at) SELECT 'https://site' || (i % 5000) || '.example/page/' "
      "|| i, "
      "'Page <' || i || '> & \"more\"', 1765000000 + i FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(bookmarks) +
      ") INSERT INTO bookmarks (url, title, created_at) SELECT 'https://mark' || i || '.example/', "
      "'Bookmark <' || i || '>', 1765000000 + i FROM n;";
  if (!store->storage->conn.execute_batch(sql.c_str())) std::abort();
  return store;
}

// about:history from a store of 100,000 visits (the page carries the newest 1,000).
void BM_HistoryPageFromLargeStore(benchmark::State& state) {
  const auto store = filled_store(100'000, 0);
  for (auto _ : state) benchmark::DoNotOptimize(render_history_page(*store->storage));
}
BENCHMARK(BM_HistoryPageFromLargeStore)->Unit(benchmark::kMillisecond);

// about:bookmarks with 5,000 bookmarks (the page carries all of them).
void BM_BookmarksPageFromLargeStore(benchmark::State& state) {
  const auto store = filled_store(0, 5'000);
  for (auto _ : state) benchmark::DoNotOptimize(render_bookmarks_page(*store->storage));
}
BENCHMARK(BM_BookmarksPageFromLargeStore)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmorin

BENCHMARK_MAIN();
