/*
 * Checks both directions of the about: pages: an address is matched whole and case-sensitively,
 * with the version page as the answer to anything else, and the route table names every other page
 * once.
 */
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
  // Counts per page, indexed by the enumerator's value, so a page with two routes shows up as 2
  // and a forgotten one as 0.
  std::array<int, kAboutPageCount> routes{};
  for (const AboutRoute& route : about_routes()) ++routes[static_cast<std::size_t>(route.page)];
  for (std::size_t i = 0; i < kAboutPageCount; ++i)
    EXPECT_EQ(routes[i], i == static_cast<std::size_t>(AboutPage::Version) ? 0 : 1) << i;
}

}  // namespace
}  // namespace velmorin
