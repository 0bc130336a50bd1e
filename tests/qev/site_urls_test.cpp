/*
 * Tables of inputs and expected results for the small text functions behind QEV addresses:
 * building a site URL, picking a provider name out of a target, adding an affiliate id, and
 * judging hosts, provider ids and status codes. The cases share no state, so they can be added in
 * any order.
 */
#include "qev/site_urls.h"

#include <gtest/gtest.h>

#include "qev/host_names.h"
#include "qev/http_status.h"

namespace velmorin::qev {
namespace {

TEST(QevSiteUrl, PutsPort710BetweenHostAndPath) {
  EXPECT_EQ(qev_site_url("example.com"), "https://example.com:710/");
  EXPECT_EQ(qev_site_url("example.com/a/b?x=1"), "https://example.com:710/a/b?x=1");
  EXPECT_EQ(qev_site_url("example.com/"), "https://example.com:710/");
}

TEST(FirstTargetSegment, NamesARegistryProviderOnlyWithoutADot) {
  // Leading slashes are skipped, then the segment runs to the next slash or question mark:
  // //acme/shop?q gives acme. An empty segment or one with a dot gives nothing. The name is not
  // validated here: "ac me" comes through, and is_valid_provider_id is what refuses it.
  struct Case {
    const char* target;
    std::optional<std::string> segment;
  } cases[] = {
      {"//acme/shop?q", "acme"}, {"acme?x", "acme"}, {"acme", "acme"},     {"example.com/x", std::nullopt},
      {"/", std::nullopt},       {"", std::nullopt}, {"?x", std::nullopt}, {"acme.io", std::nullopt},
      {"ac me/x", "ac me"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_target_segment(c.target), c.segment) << c.target;
}

TEST(AffiliateParam, AddsTheIdOnlyForAQevAffAttribution) {
  // The prefix must match in lower case. The id is trimmed, the ideographic space U+3000 included,
  // and an id that is empty after trimming leaves the URL as it was.
  struct Case {
    const char* url;
    std::optional<std::string> attribution;
    const char* result;
  } cases[] = {
      {"https://example.com/p", "qev-aff: 42 ", "https://example.com/p?qev_aff=42"},
      {"https://example.com/p?a=1", "qev-aff:42", "https://example.com/p?a=1&qev_aff=42"},
      {"https://example.com/p#x?y", "qev-aff:42", "https://example.com/p#x?y&qev_aff=42"},
      {"https://example.com/p", "qev-aff:", "https://example.com/p"},
      {"https://example.com/p", "qev-aff:\u3000 ", "https://example.com/p"},
      {"https://example.com/p", "QEV-AFF:42", "https://example.com/p"},
      {"https://example.com/p", "ref:42", "https://example.com/p"},
      {"https://example.com/p", std::nullopt, "https://example.com/p"},
  };
  for (const auto& c : cases) EXPECT_EQ(add_affiliate_param(c.url, c.attribution), c.result) << c.url;
}

TEST(HostText, RefusesAnythingThatCouldRedirectTheRequest) {
  // One trailing dot is allowed, and IPv6 only in brackets. The UTF-8 name is written as two
  // literals because \xBC directly before c would be read as one longer hex escape.
  struct Case {
    const char* host;
    bool valid;
  } cases[] = {
      {"example.com", true},
      {"example.com.", true},
      {"my_site-1.example", true},
      {"127.0.0.2", true},
      {"[::1]", true},
      {"[2001:db8::1]", true},
      {"localhost", true},
      {"", false},
      {".", false},
      {"a..b", false},
      {"evil.com@example.com", false},
      {"user:pw@example.com", false},
      {"example.com:443", false},
      {"example.com/path", false},
      {"example.com#frag", false},
      {"example.com?x", false},
      {"exa mple.com", false},
      {"example.com\r\nHost: x", false},
      {"[::1", false},
      {"[not-an-address]", false},
      {"::1", false},
      {"b\xC3\xBC"
       "cher.example",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_host_text(c.host), c.valid) << c.host;
  // A label may have 63 characters, the DNS limit; 64 is refused.
  EXPECT_FALSE(is_valid_host_text(std::string(64, 'a') + ".com"));
  EXPECT_TRUE(is_valid_host_text(std::string(63, 'a') + ".com"));
}

TEST(ProviderId, TakesOnlyLettersDigitsHyphensAndUnderscores) {
  for (const char* id : {"acme", "Acme-2", "a_b", "0"}) EXPECT_TRUE(is_valid_provider_id(id)) << id;
  for (const char* id : {"", "ac me", "a%2e", "a#b", "a@b", "..", "a:b", "a\\b", "\xC3\xA9"})
    EXPECT_FALSE(is_valid_provider_id(id)) << id;
}

TEST(HttpStatusText, GivesCodeAndStandardPhrase) {
  EXPECT_EQ(http_status_text(404), "404 Not Found");
  EXPECT_EQ(http_status_text(500), "500 Internal Server Error");
  // 599 has no standard phrase, so a fixed placeholder follows the code.
  EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace velmorin::qev
