// Page load time in the real engine with the request filter on and off: a
// loopback page with 200 first-party images (none of them listed), with the
// real EasyPrivacy and EasyList hosts as the filter's rules, so that every
// request pays the page process's full decision. Each load asks for fresh
// image addresses, so no cache answers. Compare the two "load_ms" figures
// (goal: on within 5 % of off).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "e2e/virtual_display.h"
#include "platform/gtk/gtk_platform.h"
#include "privacy/filter_list.h"
#include "privacy/real_lists.h"
#include "privacy/seed_list.h"
#include "test_support/loopback_http_server.h"

namespace velmorin {
namespace {

constexpr int kImages = 200;

struct Bench {
  VirtualDisplay display;
  std::unique_ptr<Platform> platform;
  std::shared_ptr<WebEngine> engine;
  std::unique_ptr<Window> window;
  std::unique_ptr<WebView> view;
  LoopbackHttpServer server;
  bool loaded = false;
  bool ready = false;
};

Bench* bench() {
  static Bench* made = [] {
    auto privacy = read_real_list("easyprivacy.txt");
    auto ads = read_real_list("easylist.txt");
    if (!privacy || !ads) return static_cast<Bench*>(nullptr);
    auto* b = new Bench;  // GTK stays up until the process ends
    std::string why;
    if (!b->display.start(&why)) return b;
    ::setenv("GSK_RENDERER", "cairo", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    auto platform = make_gtk_platform();
    if (!platform) return b;
    b->platform = std::move(*platform);
    auto engine = b->platform->create_web_engine({});
    auto window = b->platform->create_window(WindowOptions{"page load bench"});
    if (!engine || !window) return b;
    b->engine = *engine;
    b->window = std::move(*window);
    RequestFilterRules rules;
    rules.hosts.assign(kSeedBlockEntries.begin(), kSeedBlockEntries.end());
    for (const auto& text : {*privacy, *ads})
      for (auto& host : parse_blocked_hosts(text)) rules.hosts.push_back(std::move(host));
    b->engine->set_request_filter_rules(rules);

    std::string page = "<!doctype html><body><script>var q=location.search.slice(1);for(var i=0;i<" +
                       std::to_string(kImages) +
                       ";i++){var m=new Image(4,4);m.src='/img.gif?'+i+'-'+q;"
                       "document.body.appendChild(m);}</script>";
    b->server.set_answer("/page", {.body = page});
    b->server.set_answer("/img.gif", {.body = "GIF89a", .content_type = "image/gif"});
    WebViewOptions options;
    options.bounds = {0, 0, 800, 600};
    WebViewHandlers handlers;
    handlers.on_load = [b](const WebLoadEvent& load) {
      if (load.finished && load.url.find("/page?") != std::string::npos) b->loaded = true;
    };
    auto view = b->window->create_webview(*b->engine, options, std::move(handlers));
    if (!view) return b;
    b->view = std::move(*view);
    b->ready = true;
    return b;
  }();
  return made;
}

void BM_PageLoad200Subresources(benchmark::State& state) {
  Bench* b = bench();
  if (!b) return state.SkipWithError("the EasyList files are not installed");
  if (!b->ready) return state.SkipWithError("no display or engine");
  const bool filtered = state.range(0) != 0;
  if (filtered)
    b->view->attach_request_filter();
  else
    b->view->detach_request_filter();
  static int run = 0;
  double total_ms = 0;
  for (auto _ : state) {
    b->loaded = false;
    const auto started = std::chrono::steady_clock::now();
    b->view->load_url(b->server.url("/page?r" + std::to_string(++run)));
    if (!run_loop_until(
            *b->platform, [&] { return b->loaded; }, std::chrono::seconds(60)))
      return state.SkipWithError("a load did not finish");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    state.SetIterationTime(took.count());
    total_ms += took.count() * 1000;
  }
  state.counters["load_ms"] = total_ms / static_cast<double>(state.iterations());
}
// Off and on alternate, so that a busy machine slows both alike.
BENCHMARK(BM_PageLoad200Subresources)
    ->ArgName("filter")
    ->Args({0})
    ->Args({1})
    ->Args({0})
    ->Args({1})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmorin
