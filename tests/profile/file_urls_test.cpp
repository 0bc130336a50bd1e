#include "profile/file_urls.h"

#include <gtest/gtest.h>

#include "profile/file_access.h"

namespace velmorin {
namespace {

TEST(IsFileUrl, SchemeInAnyCase) {
  EXPECT_TRUE(is_file_url("file:///tmp/a"));
  EXPECT_TRUE(is_file_url("File:x"));
  EXPECT_TRUE(is_file_url("FILE:"));
  EXPECT_FALSE(is_file_url("file"));
  EXPECT_FALSE(is_file_url(" file:"));
  EXPECT_FALSE(is_file_url("https://file:"));
}

TEST(PathToFileUrl, PosixAndWindowsStylePaths) {
  struct Case {
    std::string_view path;
    std::string_view url;
  } cases[] = {
      {"/home/user/My Page.html", "file:///home/user/My%20Page.html"},
      {"/", "file:///"},
      {"/tmp/a\\b.txt", "file:///tmp/a%5Cb.txt"},  // a backslash is a name byte on POSIX
      {"/tmp/50%#?+.txt", "file:///tmp/50%25%23%3F%2B.txt"},
      {"/tmp/\xC3\xA4", "file:///tmp/%C3%A4"},
      {"/tmp/\xff.bin", "file:///tmp/%FF.bin"},  // not UTF-8: the bytes are kept
      {"/a-b.c_d~e:f", "file:///a-b.c_d~e:f"},
      {"C:\\Data\\My Page.html", "file:///C:/Data/My%20Page.html"},
      {"c:/Data/x", "file:///c:/Data/x"},
      {"\\\\server\\share\\a b.txt", "file://server/share/a%20b.txt"},
      {"\\\\?\\C:\\long\\x.txt", "file:///C:/long/x.txt"},
      {"\\\\?\\UNC\\server\\share\\x.txt", "file://server/share/x.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_to_file_url(c.path), c.url) << c.path;
}

TEST(PercentEncodePath, KeepsOnlyTheSafeSet) {
  EXPECT_EQ(percent_encode_path("aZ09-./:_~"), "aZ09-./:_~");
  EXPECT_EQ(percent_encode_path(" !'()*@&=;,$[]"), "%20%21%27%28%29%2A%40%26%3D%3B%2C%24%5B%5D");
  EXPECT_EQ(percent_encode_path(std::string_view("\0\n", 2)), "%00%0A");
}

TEST(FileUrlFileName, LastSegmentDecoded) {
  struct Case {
    std::string_view url;
    std::optional<std::string> name;
  } cases[] = {
      {"FILE:///C:/docs/", "docs"},
      {"file:///C:/a.txt?x=1#top", "a.txt"},
      {"file:///tmp/My%20Page.html", "My Page.html"},
      {"file:///tmp/%c3%a4.txt", "ä.txt"},
      {"file:///C:/50%", "50%"},
      {"file:///tmp/%zz%4", "%zz%4"},
      {"file:///tmp/%ff", "\xEF\xBF\xBD"},  // invalid UTF-8 becomes U+FFFD
      {"file:name.txt", "name.txt"},
      {"file:///", std::nullopt},
      {"file:", std::nullopt},
      {"file:///#frag/x", std::nullopt},
      {"https://example.org/a.txt", std::nullopt},
      {"fil", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_url_file_name(c.url), c.name) << c.url;
}

// Each tab owns its record: nothing carries over between tabs.
TEST(FileAccess, BrowserSentTabMayFollowLocalLinksUntilItLeaves) {
  FileAccess tab;
  EXPECT_FALSE(tab_on_file_page(tab));
  grant_file_navigation(tab, true);  // a path given at start-up
  EXPECT_TRUE(take_file_navigation_grant(tab));
  EXPECT_TRUE(note_tab_file_page(tab, "file:///tmp/a.html"));
  EXPECT_TRUE(take_file_navigation_grant(tab));  // a link to another local page
  EXPECT_TRUE(file_links_allowed(tab));
  EXPECT_FALSE(note_tab_file_page(tab, "https://example.org/"));
  EXPECT_FALSE(take_file_navigation_grant(tab));  // a link back to a local file
  EXPECT_FALSE(file_links_allowed(tab));
}

TEST(FileAccess, WebPagesCannotReachLocalFiles) {
  FileAccess tab;
  EXPECT_FALSE(note_tab_file_page(tab, "file:///tmp/a.html"));  // no record yet: nothing noted
  grant_file_navigation(tab, false);                            // the browser opens a web page
  EXPECT_FALSE(note_tab_file_page(tab, "https://example.org/"));
  EXPECT_FALSE(take_file_navigation_grant(tab));  // the page redirects itself to a file
  EXPECT_FALSE(tab_on_file_page(tab));
  FileAccess fresh;
  EXPECT_FALSE(take_file_navigation_grant(fresh));  // a fresh tab
}

TEST(FileAccess, AGrantIsUsedOnceAndClearedByTheNextNavigation) {
  FileAccess tab;
  grant_file_navigation(tab, true);   // typed a file: address in a tab on a web page
  grant_file_navigation(tab, false);  // ...then navigated elsewhere before it started
  EXPECT_FALSE(take_file_navigation_grant(tab));
  grant_file_navigation(tab, true);
  EXPECT_TRUE(take_file_navigation_grant(tab));
  EXPECT_FALSE(note_tab_file_page(tab, "about:blank"));
  EXPECT_FALSE(take_file_navigation_grant(tab));  // the grant was used up
}

}  // namespace
}  // namespace velmorin
