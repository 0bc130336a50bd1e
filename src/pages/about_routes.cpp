/*
 * Maps about: addresses to pages and back by searching one constant table from its start.
 */
#include "pages/about_routes.h"

#include <array>

namespace velmorin {

namespace {

// Version has no entry: both lookups fall back on it when nothing matches. "about:History" differs
// in case, so it gives Version too.
constexpr std::array<AboutRoute, 8> kRoutes{{
    {"about:audit", AboutPage::Audit},
    {"about:newtab", AboutPage::NewTab},
    {"about:history", AboutPage::History},
    {"about:account", AboutPage::Account},
    {"about:settings", AboutPage::Settings},
    {"about:bookmarks", AboutPage::Bookmarks},
    {"about:downloads", AboutPage::Downloads},
    {"about:shortcuts", AboutPage::Shortcuts},
}};

}  // namespace

std::span<const AboutRoute> about_routes() {
  return kRoutes;
}

AboutPage about_page_for_url(std::string_view url) {
  for (const AboutRoute& route : kRoutes)
    if (route.url == url) return route.page;
  return AboutPage::Version;
}

// A page added without an entry would get the version page's address here.
std::string_view about_page_url(AboutPage page) {
  for (const AboutRoute& route : kRoutes)
    if (route.page == page) return route.url;
  return "about:version";
}


}  // namespace velmorin
