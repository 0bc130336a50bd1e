#include "privacy/url_host.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

struct HostCase {
  std::string_view url;
  std::optional<std::string_view> host;
  std::string_view rest;
};

TEST(RequestUrlHost, TakesTheHostAndTheRest) {
  const HostCase cases[] = {
      {"https://Tracker.TEST/pixel?x=1", "tracker.test", "/pixel?x=1"},
      {"http://a.b.test", "a.b.test", ""},
      {"https://a.test?q=1", "a.test", "?q=1"},
      {"https://a.test#frag", "a.test", "#frag"},
      // user information with two "@", upper case, trailing dot and port
      {"https://user@x:p@ss@Host.Example.TEST.:8443/a", "host.example.test", "/a"},
      {"https://[2001:DB8::1]:443/x", "2001:db8::1", "/x"},
      {"https://[::1/x", "::1", "/x"},  // no "]": up to the end of the authority
      {"wss://socket.test:9/", "socket.test", "/"},
      {"a+b-c.d://host.test/", "host.test", "/"},
      {"https://host.test..../p", "host.test", "/p"},
      {"data:text/html,hello", std::nullopt, ""},
      {"about:blank", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"://host.test/", std::nullopt, ""},       // empty scheme
      {"ht tp://host.test/", std::nullopt, ""},  // blank in the scheme
      {"https:///path", std::nullopt, ""},       // empty host
      {"https://user@/path", std::nullopt, ""},
      {"https://...:80/", std::nullopt, ""},
      {"https://[]/", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    auto found = request_url_host(c.url);
    ASSERT_EQ(found.has_value(), c.host.has_value());
    if (!found) continue;
    EXPECT_EQ(found->host, *c.host);
    EXPECT_EQ(found->rest, c.rest);
  }
}

TEST(SiteOfHost, FollowsLabelsAndCountrySecondLevels) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.shop.co.xy", "shop.co.xy"},
      {"b.shop.co.xy", "shop.co.xy"},
      {"shop.co.xy", "shop.co.xy"},  // exactly three labels: its own site
      {"a.shop.xy", "shop.xy"},
      {"a.shop.xyz", "shop.xyz"},  // a three-letter top label never takes three labels
      {"x.y.shop.com.br", "shop.com.br"},
      {"a.b.ac.uk", "b.ac.uk"},
      {"a.b.cx.uk", "cx.uk"},  // "cx" is not a known second level
      {"news.test", "news.test"},
      {"intranet", "intranet"},
      {"192.168.1.20", "192.168.1.20"},
      {"10.0.0.1.test", "1.test"},  // not an IPv4 address: goes by labels
      {"01.2.3.4", "3.4"},          // a leading zero is no IPv4 address
      {"2001:db8::1", "2001:db8::1"},
      {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
  };
  for (const auto& [host, site] : cases) EXPECT_EQ(site_of_host(host), site) << host;
}

TEST(SiteOfHost, DottedDecimalIpv4) {
  for (std::string_view yes : {"0.0.0.0", "255.255.255.255", "1.2.3.4", "10.20.30.40"})
    EXPECT_TRUE(is_dotted_decimal_ipv4(yes)) << yes;
  for (std::string_view no : {"256.1.1.1", "1.2.3", "1.2.3.4.5", "01.2.3.4", "1..3.4", "1.2.3.", "a.b.c.d",
                              "1.2.3.4a", "+1.2.3.4", "", "1000.1.1.1"})
    EXPECT_FALSE(is_dotted_decimal_ipv4(no)) << no;
}

}  // namespace
}  // namespace velmorin
