#pragma once
// Entry points of features whose rooms sit above the tabs: typed text and
// back/forward can lead to an answers site or a product link, while the
// answers and account rooms build on the tabs themselves. Start-up hands
// these in once; a hook left empty does nothing.

#include <cstdint>
#include <string>

namespace velmorin {

struct ShellState;

struct FeatureHooks {
  // An answers site (the text after qev://) in the tab.
  void (*open_qev_address)(ShellState&, std::uint32_t tab_id, const std::string& target) = nullptr;
  // A registry lookup of an answers name; with the fallback it may end in a web search.
  void (*start_qev_lookup)(ShellState&, std::uint32_t tab_id, const std::string& name,
                           bool search_fallback) = nullptr;
  // The answers-first probe of a typed host name, for the tab's current load.
  void (*start_qev_probe)(ShellState&, std::uint32_t tab_id, const std::string& host,
                          std::uint64_t serial) = nullptr;
  // A product link ("velmorin:…"), for the account page.
  void (*open_account_link)(ShellState&, const std::string& link) = nullptr;
  // The settings page's default-browser row, as the desktop stands now.
  std::string (*default_browser_row)(const ShellState&) = nullptr;
  // The settings page's Passwords section, as the pairing stands now.
  std::string (*passwords_section)(const ShellState&) = nullptr;
};

}  // namespace velmorin
