/*
 * Checks how typed text becomes a search address. The query is form-encoded, then either appended
 * to the prefix of a built-in engine or put into the user's own template. Every engine name or
 * template that cannot be used here ends at DuckDuckGo, so a search always has somewhere to go.
 */
#include "profile/search.h"

#include <gtest/gtest.h>

#include "profile/prefs.h"

namespace velmorin {
namespace {

constexpr std::string_view kDuckDuckGo = "https://duckduckgo.com/?q=";
constexpr std::string_view kBrave = "https://search.brave.com/search?q=";
constexpr std::string_view kStartpage = "https://www.startpage.com/do/search?q=";

// Fills the fields directly instead of through set_pref, so the tests can use values it refuses,
// such as "bing" or an untrimmed template.
Prefs with_engine(std::string engine, std::string custom = "") {
  Prefs prefs = default_prefs();
  prefs.search_engine = std::move(engine);
  prefs.search_custom = std::move(custom);
  return prefs;
}

// Works on bytes: a space becomes a plus, and "ä" becomes %C3%A4, one escape for each of its two
// UTF-8 bytes. The zero byte needs an explicit length, since a view made from the bare literal
// would be empty.
TEST(EncodeQueryComponent, FormEncodesBytes) {
  struct Case {
    std::string_view text;
    std::string_view encoded;
  } cases[] = {
      {"", ""},
      {"red shoes", "red+shoes"},
      {"a+b", "a%2Bb"},
      {"50%", "50%25"},
      {"~x_y.z-1", "~x_y.z-1"},
      {"ä", "%C3%A4"},
      {"%s", "%25s"},
      {"&=/?#'*", "%26%3D%2F%3F%23%27%2A"},
      {"\t\n", "%09%0A"},
      {std::string_view("\0", 1), "%00"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_query_component(c.text), c.encoded) << c.text;
}

TEST(BuildSearchUrl, ChoosesTheEngineRow) {
  struct Case {
    const char* engine;
    std::string_view prefix;
  } cases[] = {
      {"duckduckgo", kDuckDuckGo}, {"brave", kBrave}, {"startpage", kStartpage}, {"Brave", kDuckDuckGo},
      {"bing", kDuckDuckGo},       {"", kDuckDuckGo}, {"custom", kDuckDuckGo},  // no template
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_search_url(with_engine(c.engine), "red shoes"), std::string(c.prefix) + "red+shoes")
        << c.engine;
    // An empty query still gives an address, which is the bare prefix.
    EXPECT_EQ(build_search_url(with_engine(c.engine), ""), c.prefix) << c.engine;
  }
}

// Each %s in the template is replaced. The query "a b%s" is encoded to "a+b%25s" first, so its own
// %s is not mistaken for another slot.
TEST(BuildSearchUrl, UsesAUsableCustomTemplate) {
  EXPECT_EQ(build_search_url(with_engine("custom", "https://s.example/?q=%s&again=%s"), "a b%s"),
            "https://s.example/?q=a+b%25s&again=a+b%25s");
  EXPECT_EQ(build_search_url(with_engine("custom", "http://local/find/%s"), "x"), "http://local/find/x");
}

// A template needs a lower-case http or https scheme at its very start and at least one %s. The
// leading space counts against it here, as trimming happens when set_pref stores the text.
TEST(BuildSearchUrl, FallsBackFromUnusableTemplates) {
  const char* templates[] = {"https://s.example/?q=", "HTTPS://s.example/?q=%s", "ftp://s.example/%s",
                             " https://s.example/?q=%s", ""};
  for (const char* t : templates)
    EXPECT_EQ(build_search_url(with_engine("custom", t), "x"), std::string(kDuckDuckGo) + "x") << t;
}

TEST(BuildSearchUrl, IgnoresTheTemplateForABuiltInEngine) {
  EXPECT_EQ(build_search_url(with_engine("brave", "https://s.example/?q=%s"), "x"),
            std::string(kBrave) + "x");
}

TEST(SearchEngines, TableMatchesTheSettingsPageOrder) {
  auto engines = search_engines();
  ASSERT_EQ(engines.size(), 3u);
  EXPECT_EQ(engines[0].id, "duckduckgo");
  EXPECT_EQ(engines[0].label, "DuckDuckGo");
  EXPECT_EQ(engines[1].label, "Brave Search");
  EXPECT_EQ(engines[2].label, "Startpage");
  EXPECT_TRUE(is_search_engine_id("startpage"));
  // "custom" is a valid setting for set_pref but has no row in this table, so the two checks
  // cannot replace each other.
  EXPECT_FALSE(is_search_engine_id("custom"));
}

}  // namespace
}  // namespace velmorin
