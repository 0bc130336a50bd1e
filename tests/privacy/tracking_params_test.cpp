/*
 * Pins the rules for removing tracking parameters at three levels: a whole address, a single piece
 * of a query, and the lists placed into the page script. A piece is judged by its name alone,
 * either against a list of full names or by the utm_ prefix.
 */
#include "privacy/tracking_params.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

// No value means that nothing was removed and the caller's address stands, even with an empty
// piece in it. Once a parameter goes, the query is rebuilt without empty pieces: id=5&&gclid=1
// becomes id=5. Names are compared after percent-decoding and without regard to case, and a query
// left empty loses its question mark.
TEST(StripTrackingParams, RemovesTrackingParameters) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"https://shop.test/p?utm_source=x&id=5#top", "https://shop.test/p?id=5#top"},
      {"https://shop.test/p?fbclid=1", "https://shop.test/p"},
      {"https://shop.test/p?id=5&&x=1", std::nullopt},
      {"https://shop.test/p?id=5&&gclid=1", "https://shop.test/p?id=5"},
      {"https://shop.test/p?UTM_Source=x", "https://shop.test/p"},
      {"https://shop.test/p?%75tm_source=x", "https://shop.test/p"},
      {"https://shop.test/p?%5Fgl=1&a", "https://shop.test/p?a"},
      {"https://shop.test/p#a?gclid=1", std::nullopt},
      {"ftp://shop.test/?gclid=1", std::nullopt},
      {"HTTPS://shop.test/?gclid=1", "HTTPS://shop.test/"},
      {"http://shop.test/?a=1&gclid&b=2#f", "http://shop.test/?a=1&b=2#f"},
      {"https://shop.test/p?gclid2=1&xutm_a=2", std::nullopt},
      {"https://shop.test/p?utm_=1", "https://shop.test/p"},
      {"https://shop.test/p?", std::nullopt},
      {"https://shop.test/p", std::nullopt},
      {"https://shop.test/p?a=1&utm_x=%ZZ&b", "https://shop.test/p?a=1&b"},
      {"https://shop.test/p?gcl%69d=1", "https://shop.test/p"},
      {"https://shop.test/p?gcl%6=1", std::nullopt},  // a broken escape stays as it is
      {"https://shop.test/p?fb+clid=1", std::nullopt},
      {"https://shop.test/p?q=gclid", std::nullopt},  // values are not names
  };
  for (const auto& [url, cleaned] : cases) EXPECT_EQ(strip_tracking_params(url), cleaned) << url;
}

TEST(IsKeptQueryParam, EveryTrackingNameIsDropped) {
  EXPECT_EQ(kTrackingParamNames.size(), 37u);
  for (auto name : kTrackingParamNames) {
    EXPECT_FALSE(is_kept_query_param(name)) << name;
    EXPECT_FALSE(is_kept_query_param(std::string(name) + "=v")) << name;
    // One more letter must make the name unknown, so listed names match only in full. A listed
    // name starting with utm_ would fail here, because the prefix would still catch it.
    EXPECT_TRUE(is_kept_query_param(std::string(name) + "x=v")) << name;
  }
  EXPECT_TRUE(is_kept_query_param(""));
  // The name before the equals sign is empty here; the tracking word is only the value.
  EXPECT_TRUE(is_kept_query_param("=utm_x"));
}

TEST(BuildLinkCleanerScript, FillsInTheLists) {
  auto script = build_link_cleaner_script();
  // Both placeholders must be gone, and the first and last names pin the order of the list.
  EXPECT_EQ(script.find("__NAMES__"), std::string::npos);
  EXPECT_EQ(script.find("__PREFIXES__"), std::string::npos);
  EXPECT_NE(script.find("var names = [\"fbclid\",\"gclid\",\"gclsrc\","), std::string::npos);
  EXPECT_NE(script.find("\"__s\",\"s_cid\"];"), std::string::npos);
  EXPECT_NE(script.find("var prefixes = [\"utm_\"];"), std::string::npos);
}

}  // namespace
}  // namespace velmorin
