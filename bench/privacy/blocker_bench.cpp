// The request blocker over the real EasyPrivacy and EasyList lists, against
// one hash-set look-up of the request host in the same run (the target is at
// most three times that), and the parsing of both lists.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/request_filter.h"
#include "privacy/blocker_engine.h"
#include "privacy/filter_list.h"
#include "privacy/real_lists.h"  // tests/privacy
#include "privacy/seed_list.h"
#include "privacy/url_host.h"

namespace velmorin {
namespace {

// One simulated request and the page that makes it. The host is worked out while the corpus is
// made, so the hash-set baseline pays for the look-up alone, while the blocker has to start from
// the whole address. For a data: address the host stays empty.
struct Request {
  std::string url;
  std::string page;
  std::string host;  // lower case, for the hash-set baseline
};

// Input shared by the benchmarks that time requests or build the engine. The requests are drawn
// from the entries, so the entries have to be complete first. Duplicates between the seed list and
// the two lists are kept here.
struct Corpus {
  std::vector<std::string> entries;  // the seed list, then both lists' hosts
  std::vector<Request> requests;
  std::size_t blocked = 0;
};

// Pages a user might have open, and the kinds of requests they make: about
// half to the page's own site, a quarter to common content hosts, the rest
// to listed tracker and ad hosts (often a subdomain of the listed one) and
// the odd data: address.
std::vector<Request> make_requests(const std::vector<std::string>& listed, std::size_t count) {
  const std::array<std::string_view, 12> sites = {
      "www.dailynews.example", "shop.example.co.uk", "blog.writer.example", "forum.example.org",
      "m.video.example",       "www.example.com.br", "docs.example.dev",    "news.example.de",
      "www.recipes.example",   "app.example.io",     "store.example.co.jp", "example.net"};
  const std::array<std::string_view, 12> content_hosts = {
      "fonts.googleapis.com", "fonts.gstatic.com",      "cdnjs.cloudflare.com",
      "ajax.googleapis.com",  "cdn.jsdelivr.net",       "unpkg.com",
      "i.ytimg.com",          "upload.wikimedia.org",   "s3.amazonaws.com",
      "images.unsplash.com",  "static.cdn.example.net", "player.vimeo.com"};
  const std::array<std::string_view, 6> first_party_paths = {"/static/js/app.3f9a1c.js",
                                                             "/assets/css/main.css?v=12",
                                                             "/img/hero-1920.jpg",
                                                             "/api/v1/items?page=2&sort=new",
                                                             "/favicon.ico",
                                                             "/fonts/inter-var.woff2"};
  // The first three non-empty prefixes end in a dot and make a subdomain of the listed host.
  // "cdn-" has no dot and lengthens the first label instead: "ads.example" becomes
  // "cdn-ads.example", a different name that the entry "ads.example" does not cover.
  const std::array<std::string_view, 5> tracker_subdomains = {"", "www.", "static.", "px.", "cdn-"};
  const std::array<std::string_view, 4> tracker_paths = {"/collect?v=1&tid=UA-1&cid=5", "/pixel.gif?e=pv",
                                                         "/js/tag.min.js", "/"};

  // The seed is fixed, so the same lists give the same requests in every run and figures can be
  // compared. An added, removed or reordered pick() shifts all the draws after it and so changes
  // the mix.
  std::mt19937_64 random(20261213);
  // Gives an index from 0 to size - 1. The size must not be zero, so the listed entries may not be
  // empty.
  auto pick = [&](std::size_t size) { return static_cast<std::size_t>(random() % size); };
  std::vector<Request> requests;
  requests.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string site(sites[pick(sites.size())]);
    std::string page = "https://" + site + "/articles/" + std::to_string(pick(100000)) + "?ref=home";
    std::string host;
    std::string url;
    // A draw from 0 to 99 splits the mix by percentage: 0-49 own site, 50-74 content hosts, 75-96
    // listed hosts (22 %), 97-99 data: addresses (3 %).
    auto kind = pick(100);
    if (kind < 50) {
      // Half of these go to the page's own host, half to a sibling: "shop.example.co.uk" loses its
      // first label and becomes "cdn.example.co.uk".
      host = (pick(2) ? "cdn." + site.substr(site.find('.') + 1) : site);
      url = "https://" + host + std::string(first_party_paths[pick(first_party_paths.size())]);
    } else if (kind < 75) {
      host = content_hosts[pick(content_hosts.size())];
      url = "https://" + host + "/s/lib/" + std::to_string(pick(1000)) + "/file.js";
    } else if (kind < 97) {
      host = listed[pick(listed.size())];
      // An entry may carry a path, as "ads.example/banner" does. The host ends at the first slash,
      // and the request then gets one of the generic tracker paths, so drawing a path entry does
      // not mean that its rule matches.
      if (host.find('/') != std::string::npos) host = host.substr(0, host.find('/'));
      host = std::string(tracker_subdomains[pick(tracker_subdomains.size())]) + host;
      url = "https://" + host + std::string(tracker_paths[pick(tracker_paths.size())]);
    } else {
      url = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";
    }
    requests.push_back({std::move(url), std::move(page), std::move(host)});
  }
  return requests;
}

// Builds the corpus on the first call and hands the same one to later callers; the static keeps
// ownership. A null result is kept as well, so once a list could not be read, each benchmark that
// asks is skipped without another try.
const Corpus* corpus() {
  static const std::unique_ptr<Corpus> built = []() -> std::unique_ptr<Corpus> {
    auto privacy = read_real_list("easyprivacy.txt");
    auto ads = read_real_list("easylist.txt");
    if (!privacy || !ads) return nullptr;
    auto corpus = std::make_unique<Corpus>();
    corpus->entries.assign(kSeedBlockEntries.begin(), kSeedBlockEntries.end());
    // The braces copy both texts into a temporary list. That happens once, outside any timed loop.
    for (const auto& text : {*privacy, *ads})
      for (auto& host : parse_blocked_hosts(text)) corpus->entries.push_back(std::move(host));
    corpus->requests = make_requests(corpus->entries, 8192);
    return corpus;
  }();
  return built.get();
}

void BM_ShouldBlockRequest(benchmark::State& state) {
  const Corpus* data = corpus();
  if (!data) return state.SkipWithError("the EasyList files are not installed");
  // Built before the loop, so the timing covers the decisions and not the set-up, which
  // BM_BuildBlockerEngine measures.
  auto engine = build_blocker_engine(data->entries);
  std::size_t i = 0, blocked = 0;
  for (auto _ : state) {
    const Request& request = data->requests[i];
    bool block = should_block_request(*engine, request.url, request.page);
    benchmark::DoNotOptimize(block);
    // The bool adds 0 or 1, so dividing by the iterations gives the share of decisions that
    // blocked. A share near 0 or 1 would show that the mix no longer exercises both outcomes.
    blocked += block;
    // Wraps round after the last of the 8,192 requests, so the iteration count may be larger than
    // the corpus.
    i = (i + 1) % data->requests.size();
  }
  state.counters["blocked_share"] = static_cast<double>(blocked) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShouldBlockRequest);

// The yardstick: one look-up of the already extracted host in a hash set of the same entries.
void BM_HostHashSetLookup(benchmark::State& state) {
  const Corpus* data = corpus();
  if (!data) return state.SkipWithError("the EasyList files are not installed");
  // Whole entries are the keys, and duplicates collapse. An entry with a path keeps its slash and
  // so cannot equal a bare request host.
  std::unordered_set<std::string> hosts(data->entries.begin(), data->entries.end());
  std::size_t i = 0;
  for (auto _ : state) {
    bool found = hosts.contains(data->requests[i].host);
    benchmark::DoNotOptimize(found);
    i = (i + 1) % data->requests.size();
  }
}
BENCHMARK(BM_HostHashSetLookup);

// Both costs measured alternately over the same requests, so that a busy
// machine slows both alike; "ratio" is the figure the target is about.
void BM_ShouldBlockRequestPerHashSetLookup(benchmark::State& state) {
  const Corpus* data = corpus();
  if (!data) return state.SkipWithError("the EasyList files are not installed");
  auto engine = build_blocker_engine(data->entries);
  std::unordered_set<std::string> hosts(data->entries.begin(), data->entries.end());
  using Clock = std::chrono::steady_clock;
  // The braces matter: a default-initialised duration holds no defined value, and the loop adds to
  // both.
  Clock::duration blocking{}, looking_up{};
  // One iteration is a pass over all requests for each side, so the time the library reports
  // covers both passes. The separate costs are in the counters.
  for (auto _ : state) {
    auto started = Clock::now();
    for (const auto& request : data->requests)
      benchmark::DoNotOptimize(should_block_request(*engine, request.url, request.page));
    // One clock reading ends the first pass and starts the second. Reading the clock per pass
    // rather than per request spreads its cost over thousands of calls.
    auto middle = Clock::now();
    for (const auto& request : data->requests) benchmark::DoNotOptimize(hosts.contains(request.host));
    auto finished = Clock::now();
    blocking += middle - started;
    looking_up += finished - middle;
  }
  // Requests per side, not the sum of both: 10 iterations over 8,192 requests give 81,920.
  double requests = static_cast<double>(state.iterations() * data->requests.size());
  state.counters["block_ns"] = std::chrono::duration<double, std::nano>(blocking).count() / requests;
  state.counters["lookup_ns"] = std::chrono::duration<double, std::nano>(looking_up).count() / requests;
  // Both counts are in the clock's own tick, so the unit cancels out.
  state.counters["ratio"] = static_cast<double>(blocking.count()) / static_cast<double>(looking_up.count());
}
BENCHMARK(BM_ShouldBlockRequestPerHashSetLookup)->Unit(benchmark::kMillisecond);

// The filter's work per request inside a page process, against the engine's
// own test in the same run: the decider is built from the rules as they
// cross the process boundary (wire form and back), and asked with the
// address texts the engine hands over. "ratio" is the figure the target is
// about (at most 2).
void BM_PageProcessFilterPerEngineTest(benchmark::State& state) {
  const Corpus* data = corpus();
  if (!data) return state.SkipWithError("the EasyList files are not installed");
  RequestFilterRules rules;
  for (const std::string& entry : data->entries) {
    // Splits at the first slash and keeps it in the path: "ads.example/banner" becomes the host
    // "ads.example" with the path "/banner". Entries without a slash are plain host rules.
    if (const auto slash = entry.find('/'); slash != std::string::npos)
      rules.path_rules.emplace_back(entry.substr(0, slash), entry.substr(slash));
    else
      rules.hosts.push_back(entry);
  }
  // Encoding, decoding and building the decider all happen before the loop and are not part of the
  // ratio.
  const auto decider = make_request_decider(decode_request_filter_rules(encode_request_filter_rules(rules)));
  auto engine = build_blocker_engine(data->entries);
  using Clock = std::chrono::steady_clock;
  Clock::duration filtering{}, testing{};
  for (auto _ : state) {
    auto started = Clock::now();
    for (const auto& request : data->requests)
      benchmark::DoNotOptimize(decider->blocks(request.url.c_str(), request.page.c_str()));
    auto middle = Clock::now();
    for (const auto& request : data->requests)
      benchmark::DoNotOptimize(should_block_request(*engine, request.url, request.page));
    auto finished = Clock::now();
    filtering += middle - started;
    testing += finished - middle;
  }
  double requests = static_cast<double>(state.iterations() * data->requests.size());
  state.counters["filter_ns"] = std::chrono::duration<double, std::nano>(filtering).count() / requests;
  state.counters["engine_ns"] = std::chrono::duration<double, std::nano>(testing).count() / requests;
  state.counters["ratio"] = static_cast<double>(filtering.count()) / static_cast<double>(testing.count());
}
BENCHMARK(BM_PageProcessFilterPerEngineTest)->Unit(benchmark::kMillisecond);

// Times taking the host out of an address, a cost the hash-set baseline leaves out. The data:
// addresses in the mix are timed too.
void BM_RequestUrlHost(benchmark::State& state) {
  const Corpus* data = corpus();
  if (!data) return state.SkipWithError("the EasyList files are not installed");
  std::size_t i = 0;
  for (auto _ : state) {
    auto host = find_url_host(data->requests[i].url);
    benchmark::DoNotOptimize(host);
    i = (i + 1) % data->requests.size();
  }
}
BENCHMARK(BM_RequestUrlHost);

void BM_BuildBlockerEngine(benchmark::State& state) {
  const Corpus* data = corpus();
  if (!data) return state.SkipWithError("the EasyList files are not installed");
  // The returned engine handle is a temporary, so its destruction falls within the timed iteration
  // as well.
  for (auto _ : state) benchmark::DoNotOptimize(build_blocker_engine(data->entries));
  // Counts the entries handed in, duplicates included.
  state.counters["entries"] = static_cast<double>(data->entries.size());
}
BENCHMARK(BM_BuildBlockerEngine)->Unit(benchmark::kMillisecond);

// Times one parser over one list. It reads the named file itself instead of using corpus(), so it
// can run when the other list is absent. `hiding` selects the element hiding rules instead of the
// blocked hosts.
void parse_bench(benchmark::State& state, std::string_view name, bool hiding) {
  auto text = read_real_list(name);
  if (!text) return state.SkipWithError("the EasyList files are not installed");
  std::size_t size = 0;
  for (auto _ : state) {
    if (hiding) {
      auto map = parse_hiding_rules(*text);
      size = map.size();
    } else {
      auto hosts = parse_blocked_hosts(*text);
      size = hosts.size();
    }
  }
  // The whole text counts as processed in each iteration, whichever parser ran, including lines
  // that yield no result.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
  state.counters["results"] = static_cast<double>(size);
}

void BM_ParseEasyPrivacyHosts(benchmark::State& state) {
  parse_bench(state, "easyprivacy.txt", false);
}
void BM_ParseEasyListHosts(benchmark::State& state) {
  parse_bench(state, "easylist.txt", false);
}
// Parses the same text as BM_ParseEasyListHosts, so the byte rates of the two parsers can be
// compared directly.
void BM_ParseEasyListHidingRules(benchmark::State& state) {
  parse_bench(state, "easylist.txt", true);
}
BENCHMARK(BM_ParseEasyPrivacyHosts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseEasyListHosts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseEasyListHidingRules)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmorin
