/*
 * Puts under test the engine that decides on a request: how it is built from text entries, and
 * what it answers for a request and its page. An entry without a slash lists a host with its
 * subdomains, and one with a slash lists a path prefix on such hosts. A request is blocked only if
 * an entry matches and the page belongs to another site. The built-in seed list is checked as
 * well, both through the engine and for its shape, since its entry counts are fixed here.
 */
#include "privacy/blocker_engine.h"

#include <gtest/gtest.h>

#include <set>

#include "privacy/seed_list.h"

namespace velmorin {
namespace {

struct BlockCase {
  std::string_view request;
  std::string_view page;
  bool blocked;
};

TEST(ShouldBlockRequest, BlocksListedHostsOnlyAcrossSites) {
  // The mix covers both kinds of entry, an IP address, upper case, and a host under the two-part
  // ending co.xy.
  std::vector<std::string> entries = {"tracker.test", "pixel.test/tr",  "ads.co.xy",
                                      "10.9.8.7",     "CDN.Upper.TEST", "beacon.test/"};
  auto engine = build_blocker_engine(entries);
  // What is compared is the site and not the host: sub.tracker.test and cdn.tracker.test share
  // tracker.test, so the request passes although neither host lies under the other. Under co.xy a
  // site takes three labels, so shop.co.xy and ads.co.xy are two sites, while x.ads.co.xy and
  // y.ads.co.xy are one.
  const BlockCase cases[] = {
      // first and third party
      {"https://sub.tracker.test/a.js", "https://news.test/", true},
      {"https://sub.tracker.test/a.js", "https://cdn.tracker.test/", false},  // same site
      {"https://tracker.test/", "https://www.tracker.test/page", false},
      {"https://TRACKER.test./x", "https://news.test/", true},
      {"https://a.b.c.tracker.test/x", "https://news.test/", true},
      {"https://nottracker.test/", "https://news.test/", false},
      {"https://tracker.test/", "https://nottracker.test/", true},
      {"https://notpixel.test/tr", "https://news.test/", false},
      // Hosts over 32 bytes take another path through the engine.
      {"https://a-rather-long-label-for-the-window.tracker.test/", "https://news.test/", true},
      {"https://a-rather-long-label-for-the-window-nottracker.test/", "https://news.test/", false},
      {"https://a-rather-long-label-for-the-window.nottracker.test/", "https://news.test/", false},
      {"https://tracker.test.evil/", "https://news.test/", false},
      // country second levels decide the site
      {"https://x.ads.co.xy/", "https://shop.co.xy/", true},
      {"https://x.ads.co.xy/", "https://y.ads.co.xy/", false},
      // path rules: plain prefix, ASCII case-insensitive, subdomains too
      {"https://pixel.test/tr?x=1", "https://news.test/", true},
      {"https://pixel.test/TRACK", "https://news.test/", true},
      {"https://m.pixel.test/tr", "https://news.test/", true},
      {"https://pixel.test/a/tr", "https://news.test/", false},
      {"https://pixel.test/", "https://news.test/", false},
      {"https://pixel.test", "https://news.test/", false},
      {"https://beacon.test", "https://news.test/", false},  // "/" needs a path
      {"https://beacon.test/anything", "https://news.test/", true},
      // entries are lower-cased when built
      {"https://cdn.upper.test/x", "https://news.test/", true},
      // IP addresses are their own site
      {"http://10.9.8.7/p", "http://10.9.8.1/", true},
      {"http://10.9.8.7/p", "http://10.9.8.7:8080/", false},
      // pages without a host make every matched request cross-site
      {"https://tracker.test/", "about:blank", true},
      {"https://tracker.test/", "", true},
      {"https://tracker.test/", "data:text/html,x", true},
      // requests without a host never match
      {"data:image/png;base64,AAAA", "https://news.test/", false},
      {"about:blank", "https://news.test/", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " from " + std::string(c.page));
    EXPECT_EQ(should_block_request(*engine, c.request, c.page), c.blocked);
  }
}

TEST(ShouldBlockRequest, SeedListBlocksOnItsOwn) {
  std::vector<std::string> seeds(kSeedBlockEntries.begin(), kSeedBlockEntries.end());
  auto engine = build_blocker_engine(seeds);
  EXPECT_TRUE(should_block_request(*engine, "https://stats.g.doubleclick.net/collect", "https://news.test/"));
  EXPECT_TRUE(should_block_request(*engine, "https://www.facebook.com/tr?id=1", "https://news.test/"));
  // The rule covers a path and not the whole host, so other pages of the same host still load.
  EXPECT_FALSE(should_block_request(*engine, "https://www.facebook.com/profile", "https://news.test/"));
  // The path matches here, but www and m share one site, so nothing is blocked.
  EXPECT_FALSE(should_block_request(*engine, "https://www.facebook.com/tr?id=1", "https://m.facebook.com/"));
  EXPECT_FALSE(should_block_request(*engine, "https://example.test/", "https://news.test/"));
}

TEST(SeedList, HasTheDocumentedShape) {
  std::set<std::string_view> distinct;
  // Indexed by the number of labels, so slot 0 stays unused.
  int by_labels[5] = {};
  int path_entries = 0;
  for (auto entry : kSeedBlockEntries) {
    SCOPED_TRACE(std::string(entry));
    ASSERT_FALSE(entry.empty());
    distinct.insert(entry);
    for (char c : entry) EXPECT_FALSE(c >= 'A' && c <= 'Z');
    auto slash = entry.find('/');
    // Without a slash the position is npos, and substr then returns the whole entry.
    std::string_view host = entry.substr(0, slash);
    // Labels are the dots plus one: "a.b.c" has two dots and three labels.
    int labels = 1 + static_cast<int>(std::count(host.begin(), host.end(), '.'));
    if (slash == std::string_view::npos) {
      // Stops the test before the next line could index past the last slot, 4.
      ASSERT_LE(labels, 4);
      ++by_labels[labels];
      continue;
    }
    ++path_entries;
    EXPECT_EQ(labels, 2);
    // The slash is left out, so the bounds below are for the letters alone: 2 to 8 of them, all
    // lower case.
    std::string_view path = entry.substr(slash + 1);
    EXPECT_GE(path.size(), 2u);
    EXPECT_LE(path.size(), 8u);
    for (char c : path) EXPECT_TRUE(c >= 'a' && c <= 'z');
  }
  // The set drops repeats, so a seed listed twice would make it smaller than the declared count.
  EXPECT_EQ(distinct.size(), kSeedEntryCount);
  // The four counts 67, 7, 1 and 4 add up to 79. Adding or removing a seed means changing the
  // count of its kind here as well.
  EXPECT_EQ(by_labels[2], 67);
  EXPECT_EQ(by_labels[3], 7);
  EXPECT_EQ(by_labels[4], 1);
  EXPECT_EQ(path_entries, 4);
  // The path entries come last.
  for (std::size_t i = 0; i < kSeedEntryCount; ++i)
    EXPECT_EQ(kSeedBlockEntries[i].find('/') != std::string_view::npos, i >= kSeedEntryCount - 4);
}

TEST(BuildBlockerEngine, SplitsTrimsAndLowerCases) {
  // Trimming takes Unicode white space too, such as the no-break space U+00A0 behind Host.TEST.
  // Entries that are empty or blank list no host.
  std::vector<std::string> entries = {" \tHost.TEST\u00a0", "",         "   ",     "p.test/A",
                                      "p.test/b",           "p.test/A", "/orphan", "q.test/"};
  auto engine = build_blocker_engine(entries);
  EXPECT_TRUE(engine->has_host("host.test"));
  // Only host.test is counted: hosts that appear just in path rules are kept apart from the listed
  // ones.
  EXPECT_EQ(engine->host_count(), 1u);
  EXPECT_FALSE(engine->has_host("p.test"));  // a path rule does not list its host
  ASSERT_NE(engine->path_prefixes("p.test"), nullptr);
  // Prefixes are lower-cased and keep the order and the repeats of the entries, so "/a" is there
  // twice.
  EXPECT_EQ(*engine->path_prefixes("p.test"), (std::vector<std::string>{"/a", "/b", "/a"}));
  ASSERT_NE(engine->path_prefixes(""), nullptr);  // kept, but an empty host never matches
  EXPECT_EQ(*engine->path_prefixes("q.test"), std::vector<std::string>{"/"});
  // The rule without a host is no wildcard: the path would match and the page has no host of its
  // own, yet the request passes.
  EXPECT_FALSE(should_block_request(*engine, "https://x.test/orphan", "about:blank"));
}

TEST(BuildBlockerEngine, LooksAtTheFirst140000EntriesOnly) {
  std::vector<std::string> entries;
  entries.reserve(kMaxBlockerEntries + 3);
  entries.push_back("repeated.test");
  // Together with the first entry and the blank one this fills the limit exactly: 1 + 139998 + 1 =
  // 140000.
  for (std::size_t i = 1; i < kMaxBlockerEntries - 1; ++i)
    entries.push_back("h" + std::to_string(i) + ".test");
  // It takes the last place within the limit, which pushes late.test out.
  entries.push_back("");  // a blank entry still counts
  entries.push_back("late.test");
  entries.push_back("repeated.test");
  auto engine = build_blocker_engine(entries);
  EXPECT_TRUE(engine->has_host("h139998.test"));
  EXPECT_FALSE(engine->has_host("late.test"));
  // This host is known through the very first entry; its repeat lies beyond the limit.
  EXPECT_TRUE(engine->has_host("repeated.test"));
  // One less than the limit, because the blank entry used up a place without adding a host.
  EXPECT_EQ(engine->host_count(), kMaxBlockerEntries - 1);
  EXPECT_TRUE(should_block_request(*engine, "https://a.h77.test/", "https://news.test/"));
  EXPECT_FALSE(should_block_request(*engine, "https://late.test/", "https://news.test/"));
}

TEST(BuildBlockerEngine, EmptyEngineBlocksNothing) {
  auto engine = build_blocker_engine({});
  EXPECT_EQ(engine->host_count(), 0u);
  // A page without a host makes a match count as cross-site, so the answer can only come from the
  // missing rules.
  EXPECT_FALSE(should_block_request(*engine, "https://tracker.test/", "about:blank"));
}

}  // namespace
}  // namespace velmorin
