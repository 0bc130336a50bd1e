/*
 * Checks which addresses are held back from plain HTTP. The host is read out of the address; local
 * hosts pass, and so do hosts allowed earlier. A state object carries the switch and the allowed
 * hosts: allow_http_host adds to it and should_upgrade_to_https reads it, so the order of calls
 * matters. Reading the host and swapping the scheme are tested without a state.
 */
#include "privacy/https_only.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(HttpUrlHost, TakesTheHostOfHttpAddressesOnly) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"http://Example.TEST/path", "example.test"},
      {"HTTP://example.test", "example.test"},
      {"http://user:pw@host.test:8080/x?y#z", "host.test"},
      {"http://a@b@host.test/", "host.test"},
      {"http://[::1]:8080/", "[::1]"},
      {"http://[::1/", "[::1]"},  // a missing "]" is added
      {"http://host.test./", "host.test."},
      {"http://host.test?q", "host.test"},
      {"http:///path", std::nullopt},
      {"http://:80/", std::nullopt},
      {"https://example.test/", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"about:blank", std::nullopt},
  };
  for (const auto& [url, host] : cases) {
    auto found = http_url_host(url);
    EXPECT_EQ(found.has_value(), host.has_value()) << url;
    // The values are compared only when both sides have one, so a mismatch in presence is reported
    // above without reading an empty optional.
    if (found && host) {
      EXPECT_EQ(*found, *host) << url;
    }
  }
}

TEST(ShouldUpgradeToHttps, StopsPlainHttpToNetworkHosts) {
  auto state = new_https_only_state(true);
  const std::pair<std::string_view, bool> cases[] = {
      {"http://localhost:8080/", false},
      {"http://LOCALHOST/", false},
      {"http://printer.local/", false},
      {"http://app.localhost/", false},
      {"http://192.168.1.1/", false},
      {"http://001.002.003.004/", false},
      {"http://+1.2.3.4/", false},
      {"http://[::1]/", false},
      {"http://intranet/", true},
      {"HTTP://Example.test/", true},
      {"http://256.1.1.1/", true},
      {"http://1.2.3/", true},
      {"http://1.2.3.4.5/", true},
      {"http://1.2.3.-4/", true},
      {"http://localhost.evil.test/", true},
      // Names that only resemble a local one are network hosts.
      {"http://xlocal/", true},
      {"http://evillocal/", true},
      {"http://local.evil.example/", true},
      {"http://localhost.evil.example/", true},
      {"http://evil-localhost/", true},
      {"http://xlocalhost/", true},
      {"http://user:pw@localhost:1/", false},
      {"http://localhost@evil.test/", true},
      {"https://example.test/", false},
      {"ftp://example.test/", false},
      {"qev://example.test", false},
  };
  for (const auto& [url, stopped] : cases) EXPECT_EQ(should_upgrade_to_https(*state, url), stopped) << url;
}

TEST(ShouldUpgradeToHttps, AllowedHostsAndTheSwitch) {
  auto state = new_https_only_state(true);
  EXPECT_TRUE(state->allowed_hosts.empty());
  allow_http_host(*state, "http://Shop.test:8080/checkout");
  allow_http_host(*state, "https://secure.test/");  // not http: nothing
  EXPECT_EQ(state->allowed_hosts.size(), 1u);
  EXPECT_FALSE(should_upgrade_to_https(*state, "http://shop.test/"));
  EXPECT_FALSE(should_upgrade_to_https(*state, "http://user@SHOP.test:81/any/path"));
  EXPECT_TRUE(should_upgrade_to_https(*state, "http://other.test/"));
  EXPECT_TRUE(should_upgrade_to_https(*state, "http://www.shop.test/"));

  // other.test was stopped by this same state just above, so only the switch can change the
  // answer.
  state->enabled = false;
  EXPECT_FALSE(should_upgrade_to_https(*state, "http://other.test/"));
  EXPECT_FALSE(should_upgrade_to_https(*new_https_only_state(false), "http://other.test/"));
}

TEST(HttpsUrlFromHttp, ReplacesTheSchemeOnly) {
  EXPECT_EQ(https_url_from_http("HTTP://Example.test/"), "https://Example.test/");
  EXPECT_EQ(https_url_from_http("http://a.test/p?q#f"), "https://a.test/p?q#f");
}

}  // namespace
}  // namespace velmorin
