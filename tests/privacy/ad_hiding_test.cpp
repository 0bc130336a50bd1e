/*
 * Follows hiding rules from their file to the page: a map of hosts to CSS selectors is written and
 * read as JSON, turned into CSS for a host and its parent domains, and wrapped in a script that
 * sets it as an element's text. The cache tests put such a file into a temporary directory and ask
 * for a host's CSS. What a cache has read stays until a reset, so tests that change the file must
 * reset before they expect new rules.
 */
#include "privacy/ad_hiding.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "privacy/hiding_map.h"
#include "privacy/list_files.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

// The rule for "test" is there to be missed: if the walk through the parent domains went as far as
// the last label, .never would turn up in the CSS for shop.test.
const HidingMap kRules = {
    {"shop.test", {".ad", "#banner"}},
    {"m.shop.test", {".mobile-ad"}},
    {"test", {".never"}},
};

TEST(BuildHidingCss, HostRulesFirstThenParentDomains) {
  // Trailing dots are dropped before the lookup. For x.m.shop.test.. the walk finds nothing under
  // the full name, then .mobile-ad under m.shop.test, then the two selectors of shop.test.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"shop.test", ".ad{display:none!important}\n#banner{display:none!important}\n"},
      {"a.b.shop.test", ".ad{display:none!important}\n#banner{display:none!important}\n"},
      {"m.shop.test",
       ".mobile-ad{display:none!important}\n.ad{display:none!important}\n#banner{display:none!important}\n"},
      {"shop.test.", ".ad{display:none!important}\n#banner{display:none!important}\n"},
      {"x.m.shop.test..",
       ".mobile-ad{display:none!important}\n.ad{display:none!important}\n#banner{display:none!important}\n"},
      {"other.test", std::nullopt},  // "test" alone is never looked up as a parent
      {"", std::nullopt},
      {".", std::nullopt},
  };
  // A host without rules gives nullopt, which does not compare equal to an empty string.
  for (const auto& [host, css] : cases) EXPECT_EQ(build_hiding_css(kRules, host), css) << host;
}

TEST(BuildHidingStyleScript, EmbedsTheCssAsAJsonLiteral) {
  auto script = build_hiding_style_script(".a[title=\"x\"]{display:none!important}\n");
  // The CSS is the script's argument, with quotes and line feeds escaped; unescaped, the quote in
  // the selector would end the literal early.
  EXPECT_NE(script.find("(\".a[title=\\\"x\\\"]{display:none!important}\\n\");"), std::string::npos)
      << script;
  EXPECT_NE(script.find("getElementById(\"__vl_hide\")"), std::string::npos);
  EXPECT_NE(script.find("document.head||document.documentElement"), std::string::npos);
  EXPECT_NE(script.find("s.textContent=c"), std::string::npos);
  // Bad UTF-8 never breaks the script.
  auto odd = build_hiding_style_script("\xff{display:none!important}\n");
  // The stray byte FF comes out as EF BF BD, the UTF-8 form of the replacement character U+FFFD.
  EXPECT_NE(odd.find("(\"\xef\xbf\xbd{display:none!important}\\n\");"), std::string::npos) << odd;
}

TEST(HidingMapJson, CompactSortedAndEscaped) {
  HidingMap map = {
      {"b.test", {"a\"b", "c\\d", "tab\there", "\x01"}},
      {"a.test", {"\xc3\xa9", "bad\xff"}},
  };
  EXPECT_EQ(write_hiding_map_json(map),
            "{\"a.test\":[\"\xc3\xa9\",\"bad\xef\xbf\xbd\"],"
            "\"b.test\":[\"a\\\"b\",\"c\\\\d\",\"tab\\there\",\"\\u0001\"]}");
}

TEST(HidingMapJson, ReadsObjectsOfStringArraysOnly) {
  auto map = parse_hiding_map_json(R"({"a.test":[".x",".y"],"b.test":[],"a.test":[".z"]})");
  ASSERT_TRUE(map);
  // When a host appears twice the later array replaces the earlier one, so .x and .y are gone. An
  // empty array keeps its host.
  EXPECT_EQ(*map, (HidingMap{{"a.test", {".z"}}, {"b.test", {}}}));
  // One wrong value, text behind the object or a missing end rejects the whole input; no part of
  // the map is returned.
  for (std::string_view bad : {"[]", "{\"a.test\":\".x\"}", "{\"a.test\":[1]}", "{\"a.test\":[[\".x\"]]}",
                               "{\"a.test\":[\".x\"]} x", "", "{"})
    EXPECT_FALSE(parse_hiding_map_json(bad)) << bad;
}

TEST(HidingCache, ReadsOnceUntilReset) {
  TempDir dir;
  auto file = ad_hiding_path(dir.path());
  HidingCache cache;

  // Missing file: no rules, and the empty result is kept.
  EXPECT_EQ(cache.css_for_host(file, "shop.test"), std::nullopt);
  // A failed read counts as loaded too, which is why the file written next goes unnoticed until
  // the reset.
  EXPECT_TRUE(cache.loaded());
  ASSERT_TRUE(write_file_atomically(file, write_hiding_map_json(kRules)));
  EXPECT_EQ(cache.css_for_host(file, "shop.test"), std::nullopt);

  cache.reset();
  EXPECT_TRUE(cache.css_for_host(file, "shop.test"));

  // A corrupt file gives no CSS and is not read again on the next page.
  ASSERT_TRUE(write_file_atomically(file, "{\"shop.test\": [\".ad\""));
  cache.reset();
  EXPECT_EQ(cache.css_for_host(file, "shop.test"), std::nullopt);
  ASSERT_TRUE(write_file_atomically(file, write_hiding_map_json(kRules)));
  EXPECT_EQ(cache.css_for_host(file, "shop.test"), std::nullopt);
  cache.reset();
  EXPECT_TRUE(cache.css_for_host(file, "shop.test"));

  // Text that is not UTF-8 counts as broken.
  ASSERT_TRUE(write_file_atomically(file, "{\"shop.test\":[\".ad\xff\"]}"));
  cache.reset();
  // Here the bad byte costs the whole file, whereas the writer replaces such a byte and carries
  // on.
  EXPECT_EQ(cache.css_for_host(file, "shop.test"), std::nullopt);
}

TEST(HidingCache, EachProfileGetsItsOwnRules) {
  TempDir first, second;
  ASSERT_TRUE(write_file_atomically(ad_hiding_path(first.path()), write_hiding_map_json(kRules)));
  ASSERT_TRUE(write_file_atomically(ad_hiding_path(second.path()), R"({"other.test":[".promo"]})"));
  // These functions share a cache that outlives a single test, so rules left by an earlier one
  // have to go first.
  reset_hiding_map();
  EXPECT_TRUE(hiding_css_for_host(first.path(), "shop.test"));
  // Without a reset in between: the second profile's file, not the first one's rules.
  EXPECT_EQ(hiding_css_for_host(second.path(), "shop.test"), std::nullopt);
  EXPECT_EQ(hiding_css_for_host(second.path(), "other.test"), ".promo{display:none!important}\n");
  reset_hiding_map();
}

TEST(HidingCache, ThreadCacheUsesTheProfileFile) {
  TempDir dir;
  // The path is put together from kAdHidingFile by hand, which ties the reader to that file name
  // directly under the profile directory.
  ASSERT_TRUE(write_file_atomically(dir.path() / kAdHidingFile, write_hiding_map_json(kRules)));
  reset_hiding_map();
  // The host's own rules come first, so the first ten characters are exactly ".mobile-ad". An
  // absent result becomes an empty string and fails the comparison.
  EXPECT_EQ(hiding_css_for_host(dir.path(), "m.shop.test").value_or("").substr(0, 10), ".mobile-ad");
  reset_hiding_map();
}

}  // namespace
}  // namespace velmorin
