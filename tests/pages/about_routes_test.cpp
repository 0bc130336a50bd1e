#include "pages/about_routes.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(AboutRoutes, TheWholeAddressPicksThePageExactly) {
  const std::pair<std::string_view, AboutPage> cases[] = {
      {"about:audit", AboutPage::Audit},         {"about:newtab", AboutPage::NewTab},
      {"about:history", AboutPage::History},     {"about:account", AboutPage::Account},
      {"about:settings", AboutPage::Settings},   {"about:bookmarks", AboutPage::Bookmarks},
      {"about:downloads", AboutPage::Downloads}, {"about:shortcuts", AboutPage::Shortcuts},
      {"about:version", AboutPage::Version},     {"about:nonsense", AboutPage::Version},
      {"About:Settings", AboutPage::Version},    {"about:settings ", AboutPage::Version},
      {"about:settings#x", AboutPage::Version},  {"", AboutPage::Version},
  };
  for (const auto& [url, page] : cases) EXPECT_EQ(about_page_for_url(url), page) << url;
}

TEST(AboutRoutes, EveryPageButTheVersionPageHasOneRoute) {
  std::array<int, kAboutPageCount> routes{};
  for (const AboutRoute& route : about_routes()) ++routes[static_cast<std::size_t>(route.page)];
  for (std::size_t i = 0; i < kAboutPageCount; ++i)
    EXPECT_EQ(routes[i], i == static_cast<std::size_t>(AboutPage::Version) ? 0 : 1) << i;
}

TEST(AboutRoutes, APlainPageNamesThePageAndEscapesTheAddress) {
  const std::string html = render_plain_about_page(AboutPage::History, "about:history");
  EXPECT_NE(html.find("<title>History</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1 class=\"page\">History</h1><p class=\"desc\">about:history</p>"),
            std::string::npos);
  const std::string hostile = render_plain_about_page(AboutPage::Version, "about:<script>alert(1)</script>");
  EXPECT_NE(hostile.find("<title>About Velmorin</title>"), std::string::npos);
  EXPECT_EQ(hostile.find("<script>alert"), std::string::npos);
  EXPECT_NE(hostile.find("about:&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

}  // namespace
}  // namespace velmorin
