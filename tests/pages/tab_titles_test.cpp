#include "pages/tab_titles.h"

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "pages/url_origin.h"

namespace velmorin {
namespace {

TEST(TabTitleForUrl, TitlesByAddress) {
  struct Case {
    std::string_view url;
    std::string_view title;
  } cases[] = {
      {"qev://shop//", "shop"},
      {"qev://", ""},
      {"QEV://shop", "QEV://shop"},
      {"https://example.com:8443/a?b", "example.com:8443"},
      {"http://", ""},
      {"http://example.com", "example.com"},
      {"HTTP://example.com/", "HTTP://example.com/"},
      {"https://example.com?q=a/b", "example.com"},
      // User information is never shown, and what follows the authority cannot pose as the host.
      {"https://user:secret@example.com/", "example.com"},
      {"https://bank.example@evil.example/", "evil.example"},
      {"https://evil.example#@bank.example/", "evil.example"},
      {"https://evil.example\\@bank.example/", "evil.example"},
      {"file:///home/a/r%C3%A9sum%C3%A9.pdf", "r\u00e9sum\u00e9.pdf"},
      {"FILE:///tmp/notes.txt?x#y", "notes.txt"},
      {"file:///", "file:///"},
      {"abcd", "abcd"},
      {"abcde", "abcde"},
      {"", "New tab"},
      {"about:newtab", "New tab"},
      {"about:audit", "What Velmorin sent"},
      {"about:version", "About Velmorin"},
      {"about:shortcuts", "Keyboard shortcuts"},
      {"about:blank", "about:blank"},
      {"About:history", "About:history"},
      {"data:text/html,x", "New tab"},
      {"javascript:alert(1)", "javascript:alert(1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(tab_title_for_url(c.url), c.title) << c.url;
}

TEST(TabTitleForUrl, CutsNeverSplitACharacter) {
  struct Case {
    std::string_view url;
    std::string_view title;
  } cases[] = {
      {"https://b\u00fccher.example/\u00fc", "b\u00fccher.example"},
      {"https://\u4f8b\u3048.jp?\u00e9", "\u4f8b\u3048.jp"},
      {"qev://caf\u00e9//", "caf\u00e9"},
      {"https://\u00e9@\u00fc.example/", "\u00fc.example"},
      {"file:///x/%E2%82%AC.txt", "\u20ac.txt"},
  };
  for (const auto& c : cases) {
    const std::string title = tab_title_for_url(c.url);
    EXPECT_EQ(title, c.title) << c.url;
    EXPECT_TRUE(is_valid_utf8(title)) << c.url;
  }
  // A percent-escape that decodes to a cut-off sequence still gives valid text.
  const std::string broken = tab_title_for_url("file:///x/%E2%82.txt");
  EXPECT_TRUE(is_valid_utf8(broken)) << broken;
}

TEST(FaviconUrlFor, IconAddresses) {
  struct Case {
    std::string_view url;
    std::optional<std::string> icon;
  } cases[] = {
      {"http://example.com/x", "https://example.com/favicon.ico"},
      {"https://example.com", "https://example.com/favicon.ico"},
      {"https://example.com:8443/a", "https://example.com:8443/favicon.ico"},
      {"qev://shop.example/menu", "https://shop.example/favicon.ico"},
      {"qev://shop", std::nullopt},
      {"https://localhost:3000/", std::nullopt},
      {"HTTPS://example.com", std::nullopt},
      {"about:newtab", std::nullopt},
      {"file:///tmp/a.b", std::nullopt},
      {"data:text/html,a.b", std::nullopt},
      // Credentials are never sent with an icon request, and a fragment is no host.
      {"https://user:pw@example.com/", "https://example.com/favicon.ico"},
      {"https://evil.example#@bank.example/", "https://evil.example/favicon.ico"},
      {"https://intranet#.example/", std::nullopt},
      {"https://a@b/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(favicon_url_for(c.url), c.icon) << c.url;
}

TEST(UrlOrigin, InsideAnOriginComparesOriginsExactly) {
  const std::string_view origin = "https://app.example.com";
  struct Case {
    std::string_view url;
    bool inside;
  } cases[] = {
      {"https://app.example.com", true},
      {"https://app.example.com/", true},
      {"https://app.example.com/chat?x=1", true},
      {"https://app.example.com?x", true},
      {"https://app.example.com#top", true},
      {"https://app.example.com.evil.net/", false},
      {"https://app.example.com@evil.net/", false},
      {"https://app.example.com:8443/", false},
      {"https://app.example.comx/", false},
      {"http://app.example.com/", false},
      {"https://APP.example.com/", false},
      {"https://evil.net/https://app.example.com/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_is_inside_origin(c.url, origin), c.inside) << c.url;

  EXPECT_FALSE(url_is_inside_origin("https://app.example.com/", ""));
  EXPECT_FALSE(url_is_inside_origin("", ""));
  EXPECT_EQ(url_origin("https://a.example/x?y#z"), "https://a.example");
  EXPECT_EQ(url_origin("https://a.example?y/z"), "https://a.example");
  EXPECT_EQ(url_origin("https://a.example"), "https://a.example");
  EXPECT_EQ(url_origin("about:blank"), "about:blank");
}

TEST(ExtractHttpHost, OnlyWebAddressesGiveTheirBareLowerCaseHost) {
  struct Case {
    const char* url;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"https://Shop.Example.COM/p?q", "shop.example.com"},
      {"http://user:pw@Site.Example.:8080/path", "site.example"},
      {"https://evil.example@bank.example/", "bank.example"},
      {"https://site.example./", "site.example"},
      {"https://site.example?x=@other.example", "site.example"},
      {"https://xn--bcher-kva.example/", "xn--bcher-kva.example"},
      {"https://user@/", std::nullopt},
      {"https://.../", std::nullopt},
      // Only the scheme as the engine writes it, and only host characters.
      {"HTTP://site.example/", std::nullopt},
      {"Https://site.example/", std::nullopt},
      {"https://under_score.example/", std::nullopt},
      {"http://[::1]:8080/", std::nullopt},
      {"https://site.example%2e/", std::nullopt},
      {"https://s\u00e9.example/", std::nullopt},
      {"https://a b.example/", std::nullopt},
      {"file:///etc/hosts", std::nullopt},
      {"about:blank", std::nullopt},
      {"ftp://site.example/", std::nullopt},
      {"httpx://site.example/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_http_host(c.url), c.host) << c.url;
}

}  // namespace
}  // namespace velmorin
