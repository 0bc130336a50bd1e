#pragma once
// Which renderer draws an about: address. The shell gathers each page's
// inputs and calls its renderer through a table indexed by AboutPage.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace velmorin {

enum class AboutPage : std::size_t {
  Audit,
  NewTab,
  History,
  Account,
  Settings,
  Bookmarks,
  Downloads,
  Shortcuts,
  Version
};
inline constexpr std::size_t kAboutPageCount = static_cast<std::size_t>(AboutPage::Version) + 1;

struct AboutRoute {
  std::string_view url;
  AboutPage page;
};

// The routes, matched exactly (case-sensitive, the whole address).
std::span<const AboutRoute> about_routes();

// The page an address shows; every address without a route, "about:version"
// included, shows the version page.
AboutPage about_page_for_url(std::string_view url);

// The page's own address: its route's, "about:version" for the version page.
std::string_view about_page_url(AboutPage page);

}  // namespace velmorin
