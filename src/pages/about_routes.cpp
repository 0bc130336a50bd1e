#include "pages/about_routes.h"

#include <array>

#include "base/escape.h"
#include "pages/page_shell.h"
#include "pages/tab_titles.h"

namespace velmorin {

namespace {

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

std::string_view about_page_url(AboutPage page) {
  for (const AboutRoute& route : kRoutes)
    if (route.page == page) return route.url;
  return "about:version";
}

std::string render_plain_about_page(AboutPage page, std::string_view url) {
  const std::string title = tab_title_for_url(about_page_url(page));
  const std::string body = "<div class=\"wrap\"><div class=\"eyebrow\">Velmorin</div><h1 class=\"page\">" +
                           escape_html(title) + "</h1><p class=\"desc\">" + escape_html(url) + "</p></div>";
  return render_page_shell(title, "", body);
}

}  // namespace velmorin
