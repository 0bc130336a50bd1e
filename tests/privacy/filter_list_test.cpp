/*
 * Checks how filter-list text turns into two results: a sorted list of blocked hosts, and a map
 * from a site to the CSS selectors that hide elements on it. The small tests feed in hand-written
 * lines and compare exact results, so a dropped rule shows as an empty list or a missing key. The
 * last test runs the same parsers over the installed EasyList files, writes the hosts to a
 * temporary profile, loads them back and asks the engine built from that profile about known
 * addresses.
 */
#include "privacy/filter_list.h"

#include <gtest/gtest.h>

#include "privacy/blocked_hosts.h"
#include "privacy/blocker_engine.h"
#include "privacy/list_files.h"
#include "privacy/list_update.h"
#include "real_lists.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

using Hosts = std::vector<std::string>;

TEST(ParseBlockedHosts, KeepsOnlyPlainHostRules) {
  // Each row is parsed as a text of its own, so an empty list means the whole rule was dropped.
  // `$third-party` is the one option that keeps a rule here: adding `,script` or leaving a bare
  // `$` drops it.
  const std::pair<std::string_view, Hosts> cases[] = {
      {"||ads.example^$third-party", {"ads.example"}},
      {"||ads.example^", {"ads.example"}},
      {"||ADS.Example^", {"ads.example"}},
      {"  ||spaced.example^ \r", {"spaced.example"}},
      {"||ads.example^$script", {}},
      {"||ads.example^$third-party,script", {}},
      {"||ads.example^$", {}},
      {"||ads.example/path^", {}},
      {"||ads.example", {}},
      {"||*.ads.example^", {}},
      {"||ads.example:8080^", {}},
      {"||localhost^", {}},
      {"||^", {}},
      {"|ads.example^", {}},
      {"@@||ads.example^", {}},
      {"! ||ads.example^", {}},
      {"example.com##.ad", {}},
      {"||ads.ex_ample^", {}},
      {"||a-b.1.example^", {"a-b.1.example"}},
  };
  for (const auto& [text, hosts] : cases) EXPECT_EQ(parse_blocked_hosts(text), hosts) << text;
}

TEST(ParseBlockedHosts, SortsByBytesAndDropsRepeats) {
  // '-' (0x2d) sorts before the letters, so -x.example comes first. `A.example` and `a.example`
  // end up as one entry, so repeats are judged on the lower-case form.
  std::string text = "||b.example^\r\n||A.example^\n||a.example^$third-party\n||-x.example^\n||b.example^";
  EXPECT_EQ(parse_blocked_hosts(text), (Hosts{"-x.example", "a.example", "b.example"}));
}

TEST(ParseHidingRules, KeepsSiteSpecificPlainSelectors) {
  // In the first line `~` marks an excluded site, so only site.example gets a key. The `#@#`
  // exception is skipped rather than applied, which is why `.banner` stays. The `Other.EXAMPLE`
  // line yields two keys: the wildcard and the dotless `local` fall out, the other two are trimmed
  // and put in lower case.
  auto map = parse_hiding_rules(
      "site.example,~sub.site.example##.banner\n"
      "##.generic\n"
      "site.example#@#.banner\n"
      "site.example##div:has-text(Ad)\n"
      "! comment.example##.x\n"
      "[Adblock Plus 2.0]\n"
      "Other.EXAMPLE , *.wild.example, local, ok-1.example ##  #top-ad \r\n"
      "other.example#?#.x\n"
      "other.example#$#.x\n"
      "other.example#%#.x\n"
      "other.example##+js(x)\n"
      "other.example##a[href^=\"http\"]\n"
      "other.example##.a\\:b\n"
      "other.example##.x { color: red }\n"
      "other.example##<div>\n"
      "other.example##.x /* note */\n"
      "other.example##.x:-abp-has(.y)\n"
      "other.example##.x:style(color:red)\n"
      "other.example##.x:matches-path(/a)\n"
      "other.example##\n");
  HidingMap expected = {
      {"site.example", {".banner"}},
      {"other.example", {"#top-ad", "a[href^=\"http\"]"}},
      {"ok-1.example", {"#top-ad"}},
  };
  EXPECT_EQ(map, expected);
}

TEST(ParseHidingRules, LimitsEachDomainTo200DistinctSelectors) {
  std::string text;
  // Five selectors over the limit: the first 200 are kept in list order, so the last is .ad-199.
  // The repeats on small.example show that they are dropped below the limit as well.
  for (int i = 0; i < 205; ++i) text += "site.example##.ad-" + std::to_string(i) + "\n";
  text += "site.example##.ad-0\nsite.example##.ad-0\nsmall.example##.ad-0\nsmall.example##.ad-0\n";
  auto map = parse_hiding_rules(text);
  ASSERT_EQ(map["site.example"].size(), kMaxSelectorsPerDomain);
  EXPECT_EQ(map["site.example"].back(), ".ad-199");
  EXPECT_EQ(map["small.example"], std::vector<std::string>{".ad-0"});
}

TEST(ParseHidingRules, SelectorLengthLimit) {
  // The limit is inclusive: a selector of exactly this length is kept, and one byte more drops the
  // rule, so b.example gets no key.
  std::string at_limit(kMaxSelectorBytes, 'a');
  auto map = parse_hiding_rules("a.example##" + at_limit + "\nb.example##" + at_limit + "b\n");
  EXPECT_EQ(map.size(), 1u);
  EXPECT_TRUE(map.contains("a.example"));
}

// Real data: the lists Debian ships parse into lists of the expected size and
// the engine built from them blocks well-known trackers.
TEST(RealLists, ParseIntoListsOfTheExpectedSize) {
  auto privacy = read_real_list("easyprivacy.txt");
  auto ads = read_real_list("easylist.txt");
  if (!privacy || !ads) GTEST_SKIP() << "the EasyList files are not installed";

  auto tracker_hosts = parse_blocked_hosts(*privacy);
  auto ad_hosts = parse_blocked_hosts(*ads);
  auto hiding = parse_hiding_rules(*ads);
  // Each list holds some 40,000 plain host rules and EasyList site rules for
  // some 7,000 domains: far above the sanity threshold of 100, and both host
  // lists together within the engine's cap.
  EXPECT_GT(tracker_hosts.size(), 20'000u);
  EXPECT_GT(ad_hosts.size(), 20'000u);
  EXPECT_LT(tracker_hosts.size() + ad_hosts.size(), kMaxBlockerEntries);
  EXPECT_GT(hiding.size(), 3'000u);
  EXPECT_LT(hiding.size(), 50'000u);
  for (const auto& [domain, selectors] : hiding) {
    ASSERT_TRUE(is_plain_domain(domain)) << domain;
    // A domain whose selectors were all refused must not leave an empty entry in the map.
    ASSERT_FALSE(selectors.empty());
    ASSERT_LE(selectors.size(), kMaxSelectorsPerDomain);
  }

  // Written as the update writes them, then loaded and built as at start-up.
  TempDir profile;
  ASSERT_TRUE(write_text_file(profile.path() / kTrackerListFile, join_list_lines(tracker_hosts)));
  ASSERT_TRUE(write_text_file(profile.path() / kAdListFile, join_list_lines(ad_hosts)));
  auto entries = load_blocked_hosts(profile.path(), true, true);
  EXPECT_GT(entries.size(), tracker_hosts.size());
  auto engine = apply_blocker_lists(profile.path(), true, true);
  ASSERT_NE(engine, nullptr);
  const std::pair<std::string_view, bool> requests[] = {
      {"https://b.scorecardresearch.com/beacon.js", true},   // EasyPrivacy
      {"https://static.hotjar.com/c/hotjar-1.js", true},     // EasyPrivacy
      {"https://ib.adnxs.com/ut/v3", true},                  // EasyList
      {"https://www.google-analytics.com/g/collect", true},  // seed list
      {"https://cdn.news.test/app.js", false},
      {"https://fonts.gstatic.com/s/font.woff2", false},
  };
  for (const auto& [url, blocked] : requests)
    EXPECT_EQ(should_block_request(*engine, url, "https://news.test/"), blocked) << url;
}

}  // namespace
}  // namespace velmorin
