// Drawing the browser's own pages: each is rendered afresh whenever a tab
// shows it (a failed load, a reload, back and forward), on the UI thread.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "pages/notice_pages.h"
#include "pages/page_shell.h"
#include "pages/shortcuts_page.h"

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

}  // namespace
}  // namespace velmorin

BENCHMARK_MAIN();
